/*
 * Keeps the rows of installed Skills and runs updates, rollbacks and removals on them. Listing,
 * verifying, rollback and removal run on worker threads through `run`, and their results return as
 * functions posted to the main thread, which apply them to the rows. `refresh` lists the records
 * and then has `check` verify each folder and ask for guides. An update goes from `offerUpdate` to
 * `finishUpdate`, then to `acceptOffer` or `declineOffer`, with one finder at a time. Posted work
 * finds its row again by folder, because the rows may have been replaced meanwhile.
 */
#include "skills/InstalledSkills.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "base/Text.h"
#include "catalog/SkillCatalog.h"

namespace ostrel {

struct InstalledSkills::Worker {
    // Raised by the thread as its last step. It must also outlive the thread: members are
    // destroyed in reverse order, so the thread is joined first.
    std::atomic<bool> done = false;
    std::jthread thread; // last: it starts once `done` exists
};

std::string InstalledSkills::Row::stateText() const {
    switch (state) {
    case State::checking:
        return "正在核对";
    case State::intact:
        return "完好";
    case State::changed:
        return "已改动";
    case State::gone:
        return "目录已不存在";
    case State::unreadable:
        return "无法读取";
    }
    return {};
}

InstalledSkills::Calls InstalledSkills::Calls::real() {
    return {
        .list =
            [] {
                const auto updater = SkillUpdater::standard();
                if (!updater)
                    return InstallLedger::Listing{};
                // Runs before the listing is read, so any change it makes to the ledger is already
                // in the result.
                updater->reconcile();
                return updater->ledger().list();
            },
        .verify = &InstalledSkill::verify,
        .previousKept =
            [](const std::filesystem::path& folder) {
                const auto updater = SkillUpdater::standard();
                return updater && updater->previous(folder).has_value();
            },
        .guide =
            [](const std::string& id, std::stop_token token) {
                return SkillCatalog::publicGuide(id, std::nullopt, std::move(token));
            },
        .rollback = [](const InstallRecord& record, std::stop_token token) -> Result<SkillUpdater::Outcome> {
            const auto updater = SkillUpdater::standard();
            if (!updater)
                return fail(Failure::message(SkillUpdater::nothingKept));
            return updater->rollback(record, std::move(token));
        },
        .remove = &InstalledSkill::remove,
        .forget = [](const std::string& file) -> Result<void> {
            const auto ledger = InstallLedger::standard();
            if (!ledger)
                return fail(Failure::message("无法删除安装记录，请检查数据目录的权限。"));
            return ledger->forget(file);
        },
        .now = [] { return std::chrono::steady_clock::now(); },
        .finder = SkillFinder::Calls::real(),
    };
}

// `self_` owns only a pointer to this object. Posted functions hold weak references to it, which
// expire as soon as the destructor resets it.
InstalledSkills::InstalledSkills(MainThread& mainThread, Calls calls)
    : mainThread_(mainThread), calls_(std::move(calls)), self_(std::make_shared<InstalledSkills*>(this)) {}

InstalledSkills::~InstalledSkills() {
    // Reset first, so that results still waiting on the main thread find no object and do nothing.
    self_.reset();
    // Tells checks to end early. Rollback and removal ignore this token, so the join below waits
    // until they are done.
    checks_.request_stop();
    // The observer captures `this` and is dropped before the finder it watches.
    finderWatch_.clear();
    finder_.reset();
    workers_.clear(); // joins
}

void InstalledSkills::run(std::function<void(std::stop_token, const std::function<void(Apply)>&)> work) {
    // Finished workers stay in the list until the next call, which joins and drops them here.
    std::erase_if(workers_, [](const auto& worker) { return worker->done.load(); });
    auto worker = std::make_unique<Worker>();
    // The token is taken now, so the worker stays tied to the current stop source even after
    // `cancel` installs another. The address of `done` stays valid because the worker lives on the
    // heap; moving its pointer into the list does not move it.
    worker->thread = std::jthread([done = &worker->done, token = checks_.get_token(), thread = &mainThread_,
                                   weak = std::weak_ptr(self_), work = std::move(work)] {
        // Called on the worker thread, this only queues the change. The weak reference is locked
        // later, when the main thread runs it.
        const std::function<void(Apply)> post = [thread, weak](Apply apply) {
            thread->post([weak, apply = std::move(apply)] {
                if (const auto self = weak.lock())
                    apply(**self);
            });
        };
        work(token, post);
        *done = true;
    });
    workers_.push_back(std::move(worker));
}

// The result points into the current rows, so it must not be used once they have been set again.
const InstalledSkills::Row* InstalledSkills::find(const std::filesystem::path& folder) const {
    const auto found = std::ranges::find(*rows_, folder, [](const Row& row) { return row.record.folder; });
    return found == rows_->end() ? nullptr : &*found;
}

// Edits a copy and sets the rows as a whole, which invalidates pointers obtained from `find`.
void InstalledSkills::change(const std::filesystem::path& folder, const std::function<void(Row&)>& edit) {
    auto rows = *rows_;
    const auto found = std::ranges::find(rows, folder, [](const Row& row) { return row.record.folder; });
    // The row may have been removed while work was running; its late result is then dropped.
    if (found == rows.end())
        return;
    edit(*found);
    rows_.set(std::move(rows));
}

void InstalledSkills::cancel() {
    checks_.request_stop();
    // A stop source cannot be reused once stopped, so later work needs a new one.
    checks_ = std::stop_source();
    loading_.set(false);
}

void InstalledSkills::refresh() {
    // Stops the checks of an earlier refresh before new ones begin.
    cancel();
    loading_.set(true);
    // The call is copied into the worker, so the thread does not touch this object's members.
    run([list = calls_.list](std::stop_token token, const auto& post) {
        auto listing = list();
        if (token.stop_requested())
            return;
        post([listing = std::move(listing)](InstalledSkills& self) {
            // What is known of a row stays until its new state arrives; a record of another install of the
            // same folder starts afresh.
            std::vector<Row> rows;
            // A second copy for `check`, because the rows are moved away before it runs.
            std::vector<InstallRecord> records;
            for (const auto& entry : listing.entries) {
                // Looks in the old rows, which are replaced only after this loop, so the pointer
                // holds while it is used.
                const Row* known = self.find(entry.record.folder);
                Row row = known && known->file == entry.file
                              ? *known
                              : Row{.file = entry.file, .record = entry.record};
                row.record = entry.record;
                rows.push_back(std::move(row));
                records.push_back(entry.record);
            }
            self.rows_.set(std::move(rows));
            self.loading_.set(false);
            self.check(std::move(records));
        });
    });
}

// Works in two passes on one worker: every folder is verified first, then the guides are asked
// for, so local states do not wait for the catalogue.
void InstalledSkills::check(std::vector<InstallRecord> records) {
    // Guides read within the hour are taken as they were; only the others are asked again.
    const auto now = calls_.now();
    std::vector<std::string> ask;
    for (const auto& record : records) {
        const auto known = guides_.find(record.resourceId);
        // An answer exactly `guideInterval` old is no longer fresh and is asked for again.
        if (known != guides_.end() && now - known->second.first < guideInterval) {
            change(record.folder, [&](Row& row) {
                row.guideCommit = known->second.second;
                // The case of the hexadecimal digits is ignored, so "AB12" and "ab12" are the same
                // commit.
                row.outdated = !text::equalsIgnoringAsciiCase(row.guideCommit, record.commit);
            });
        } else if (std::ranges::find(ask, record.resourceId) == ask.end()) {
            // Each resource is asked once: two folders installed from the same one add a single
            // entry.
            ask.push_back(record.resourceId);
        }
    }
    run([records, ask, calls = calls_](std::stop_token token, const auto& post) {
        std::vector<std::string> present; // resources with a folder still there: only theirs are asked
        for (const auto& record : records) {
            if (token.stop_requested())
                return;
            auto verification = calls.verify(record);
            // A folder that could not be examined counts as present, so its guide is still asked
            // for.
            if (!verification || verification->state != InstalledSkill::Verification::State::gone)
                present.push_back(record.resourceId);
            const bool kept = calls.previousKept(record.folder);
            // Posted per record, so each row shows its state as soon as it is known.
            post([record, verification = std::move(verification), kept](InstalledSkills& self) {
                self.change(record.folder, [&](Row& row) {
                    row.previousKept = kept;
                    if (!verification) {
                        // Only the state changes here; the verification from an earlier check
                        // stays in the row.
                        row.state = State::unreadable;
                        return;
                    }
                    row.verification = *verification;
                    row.state = verification->intact() ? State::intact
                                : verification->state == InstalledSkill::Verification::State::gone
                                    ? State::gone
                                    : State::changed;
                });
            });
        }
        for (const auto& id : ask) {
            if (token.stop_requested())
                return;
            if (std::ranges::find(present, id) == present.end())
                continue;
            auto guide = calls.guide(id, token);
            if (!guide || token.stop_requested())
                continue; // unknown for now: the next refresh asks again
            // The time is taken when the answer arrives, not when the main thread applies it. A
            // guide without a commit is remembered with an empty one.
            post([id, commit = guide->source.commit.value_or(""), at = calls.now()](InstalledSkills& self) {
                self.guides_[id] = {at, commit};
                auto rows = *self.rows_;
                // Several folders may come from one resource, so the loop does not stop at the
                // first match.
                for (auto& row : rows)
                    if (row.record.resourceId == id) {
                        row.guideCommit = commit;
                        row.outdated = !text::equalsIgnoringAsciiCase(commit, row.record.commit);
                    }
                self.rows_.set(std::move(rows));
            });
        }
    });
}

void InstalledSkills::offerUpdate(const std::filesystem::path& folder) {
    const Row* row = find(folder);
    // While a finder exists, further offers are ignored, because `updating_` and `finder_`
    // describe a single update.
    if (!row || !row->canUpdate() || finder_)
        return;
    // A copy of the record, which stays valid when the rows are replaced.
    updating_ = row->record;
    const std::string resource = row->record.resourceId; // the rows change once the finder runs
    finder_ = std::make_unique<SkillFinder>(mainThread_, calls_.finder);
    // An empty progress text marks the end of a stage. The same observer serves both stages, so
    // `finishUpdate` runs after `prepare` and again after `update`, and tells them apart by what
    // the finder holds.
    finderWatch_.push_back(finder_->progress().observe([this](const std::string& progress) {
        change(updating_->folder, [&](Row& edited) { edited.busy = progress; });
        if (progress.empty())
            finishUpdate();
    }));
    finder_->prepare(resource, std::nullopt);
}

void InstalledSkills::finishUpdate() {
    auto& finder = *finder_;
    const auto folder = updating_->folder;
    if (finder.error()->has_value()) {
        // A refusal comes with the verification that caused it, so the row can show what differs
        // and not just the message.
        const auto refusal = *finder.refusal();
        change(folder, [&](Row& row) {
            row.error = **finder.error();
            if (refusal) {
                row.state = State::changed;
                row.verification = *refusal;
            }
        });
    } else if (finder.saved()->has_value()) {
        // The remembered guide is dropped so that the coming check asks for it again. This branch
        // stands before the package one, which could otherwise offer the same package a second
        // time.
        guides_.erase(updating_->resourceId);
        refresh();
    } else if (finder.package()->has_value()) {
        const auto& package = **finder.package();
        Offer offer{.folder = folder,
                    .name = package.name,
                    .commit = package.commit,
                    .warnings = (*finder.guide())->warnings(),
                    .scan = {}};
        if (finder.scan()->has_value())
            for (const auto& summary : (*finder.scan())->summary())
                offer.scan.push_back(summary.text);
        offer_.set(std::move(offer));
        // Leaves the finder alive, since `acceptOffer` continues with it; the other outcomes go on
        // to the cleanup below.
        return;
    }
    // Done with this finder; it goes once its own notification has returned.
    mainThread_.post([weak = std::weak_ptr(self_)] {
        if (const auto self = weak.lock())
            (*self)->declineOffer();
    });
}

void InstalledSkills::acceptOffer() {
    if (!offer_->has_value() || !finder_)
        return;
    // Cleared before the update starts, so a second call finds no offer and returns.
    offer_.set(std::nullopt);
    finder_->update(*updating_);
}

// Besides a refusal by the user, this is the common cleanup after a finished or failed update. It
// clears the busy text but leaves an error in place.
void InstalledSkills::declineOffer() {
    offer_.set(std::nullopt);
    // The observer goes first, so it is not called while the finder is torn down.
    finderWatch_.clear();
    if (finder_ && updating_)
        change(updating_->folder, [](Row& row) { row.busy.clear(); });
    finder_.reset();
    updating_.reset();
}

void InstalledSkills::rollback(const std::filesystem::path& folder) {
    const Row* found = find(folder);
    if (!found || !found->canRollback())
        return;
    const Row current = *found; // the rows change below
    change(folder, [](Row& edited) {
        edited.busy = rollingBack;
        edited.error.reset();
    });
    run([record = current.record, rollback = calls_.rollback](std::stop_token, const auto& post) {
        // Given an empty stop token, so a refresh, which stops the checks, does not interrupt a
        // rollback under way.
        auto outcome = rollback(record, {});
        post([folder = record.folder, outcome = std::move(outcome)](InstalledSkills& self) {
            // Only a completed swap reloads the list. Otherwise the row stays and shows either the
            // failure text or, when the folder differs from its record, the refusal with its
            // verification.
            if (outcome && outcome->replaced) {
                self.refresh();
                return;
            }
            self.change(folder, [&](Row& edited) {
                edited.busy.clear();
                if (!outcome) {
                    edited.error = outcome.error().description();
                    return;
                }
                edited.state = State::changed;
                edited.verification = outcome->verification;
                edited.error = SkillUpdater::refused;
            });
        });
    });
}

void InstalledSkills::remove(const std::filesystem::path& folder) {
    const Row* found = find(folder);
    if (!found || !found->canRemove())
        return;
    const Row current = *found; // the rows change below
    change(folder, [](Row& edited) {
        edited.busy = removing;
        edited.error.reset();
    });
    run([row = current, calls = calls_](std::stop_token, const auto& post) {
        auto removed = calls.remove(row.record);
        // The record is forgotten only if the folder was removed or was already gone. After a
        // refusal or an error it is kept, so the folder can still be verified and removed later.
        std::optional<std::string> failure;
        if (!removed)
            failure = removed.error().description();
        else if (!removed->intact() && removed->state != InstalledSkill::Verification::State::gone)
            failure = InstalledSkill::notRemoved;
        else if (auto forgotten = calls.forget(row.file); !forgotten)
            failure = forgotten.error().description();
        post([folder = row.record.folder, removed = std::move(removed), failure](InstalledSkills& self) {
            if (!failure) {
                auto rows = *self.rows_;
                // The row is dropped directly, without a refresh, so the other rows keep their
                // states.
                std::erase_if(rows, [&](const Row& old) { return old.record.folder == folder; });
                self.rows_.set(std::move(rows));
                return;
            }
            self.change(folder, [&](Row& edited) {
                edited.busy.clear();
                edited.error = failure;
                // A refused removal brings a new verification to show. If the folder could not be
                // examined or the deletion broke off, there is none, and the earlier state stays.
                if (removed && !removed->intact()) {
                    edited.state = State::changed;
                    edited.verification = *removed;
                }
            });
        });
    });
}

void InstalledSkills::forget(const std::filesystem::path& folder) {
    const Row* row = find(folder);
    if (!row || !row->canForget())
        return;
    // Runs on the calling thread, unlike removal, as it deletes one record file and leaves the
    // folder alone. The row goes only once that has succeeded.
    if (auto forgotten = calls_.forget(std::string(row->file)); !forgotten) {
        const auto message = forgotten.error().description();
        change(folder, [&](Row& edited) { edited.error = message; });
        return;
    }
    auto rows = *rows_;
    std::erase_if(rows, [&](const Row& old) { return old.record.folder == folder; });
    rows_.set(std::move(rows));
}

} // namespace ostrel
