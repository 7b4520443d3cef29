/*
 * Drives one catalogue resource from query to installed folder, holding the state that views
 * observe. Searching, preparing, handing off, saving and updating share one pattern: check the
 * guards on the model's thread, set a progress line, then let begin() run the slow calls on a
 * worker that posts its results back. A non-empty progress line doubles as the busy flag, so a
 * path that ends without cancellation has to clear it. Guide, scan and package come from
 * prepare(), and save() and update() can run only after it. Starting new work cancels the previous
 * task, whose queued results are then dropped.
 */
#include "skills/SkillFinder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "base/Text.h"
#include "catalog/CatalogError.h"
#include "catalog/Query.h"
#include "skills/SkillHost.h"
#include "skills/SkillPackageError.h"

namespace ostrel {

namespace {

// Counted in characters, not bytes. The message below spells out the same 80, so the two must
// change together.
constexpr std::size_t queryLimit = 80;
const char* const tooLong = "请用 80 个字以内的关键词描述需要的资源。";
const char* const sourceChanged = "来源或检查状态已改变，请重新选择这项资源。";
const char* const offline = "暂时无法读取资源库，请检查网络。";

// What the user reads for a failure. A transport fault carries the network library's technical detail in
// English, so the user gets the catalogue's sentence for an unreachable service instead.
std::string describe(const Failure& failure) {
    return failure.isTransport() ? offline : failure.description();
}

// Whether the catalogue's commit names the pinned one. A guide may spell its commit id in capitals, which
// GitHub resolves to the same commit and which the package then carries in lower case.
bool sameCommit(std::string_view catalogue, std::string_view pinned) {
    return text::equalsIgnoringAsciiCase(catalogue, pinned);
}

// The catalogue's guide fetched again just before writing must still describe the package prepared from
// the guide of that moment. A guide read seconds ago is that moment's guide already.
Result<void> recheck(const SkillFinder::Calls& calls, const InstallGuide& guide, const SkillPackage& package,
                     std::optional<std::chrono::steady_clock::time_point> read, std::stop_token token) {
    // Without a read time or a clock the age is unknown, and the guide is fetched again.
    if (read && calls.now && calls.now() - *read < SkillFinder::guideFreshFor)
        return {};
    auto fresh = calls.publicGuide(guide.id, guide.versionId, token);
    if (!fresh)
        return fail(fresh.error());
    // The fresh guide passes the same validation as the first one before its fields are compared,
    // so a guide that has become invalid reports its own error and not the general "changed"
    // message.
    if (auto valid = fresh->validate(guide.id, guide.versionId); !valid)
        return fail(valid.error());
    if (token.stop_requested())
        return fail(Failure::cancelled());
    const auto& source = fresh->source;
    // Absent fields compare as empty strings, the same defaults prepare() passes to the fetch. The
    // package is held against repository, path, commit and name, while the security status is held
    // against the earlier guide, since the package carries none here. A commit of "AB12" still
    // matches a package pinned to "ab12"; a changed status alone is enough to stop the write.
    if (source.repository.value_or("") != package.repository || source.path.value_or("") != package.path ||
        !sameCommit(source.commit.value_or(""), package.commit) || fresh->name != package.name ||
        fresh->security.status != guide.security.status)
        return fail(CatalogError(sourceChanged));
    return {};
}

} // namespace

// One asynchronous operation: a worker thread and the stop source that cancels it. The worker never
// touches the model; it posts continuations that check the token on the model's thread.
class SkillFinder::Task {
public:
    // The jthread's own token is ignored. The work, cancel() and token() all use stop_, so there
    // is a single source to stop. done_ is set after the work has returned, which means that
    // destroying a finished task joins a thread with nothing left to do but exit.
    explicit Task(std::function<void(Token)> work)
        : thread_([this, work = std::move(work)](Token) {
              work(stop_.get_token());
              done_ = true;
          }) {}
    ~Task() { cancel(); } // the jthread then joins

    void cancel() { stop_.request_stop(); }
    Token token() const { return stop_.get_token(); }
    bool done() const { return done_; }

private:
    std::stop_source stop_;
    std::atomic<bool> done_ = false;
    std::jthread thread_; // last: it starts once the members above exist
};

SkillFinder::SkillFinder(MainThread& mainThread, Calls calls)
    : mainThread_(mainThread), calls_(std::move(calls)), self_(std::make_shared<SkillFinder*>(this)) {}

// Dropping self_ first makes continuations still queued on the model's thread find nothing to
// lock. All tasks are told to stop before the first one is joined, so they wind down side by side
// and the wait is not the sum of their delays.
SkillFinder::~SkillFinder() {
    self_.reset();
    if (pending_)
        pending_->cancel();
    for (auto& task : retired_)
        task->cancel();
    pending_.reset();
    retired_.clear();
}

// The priority given to start() holds only while the query is still exactly the text stored then;
// editing the query or switching the type away from skill ends it.
bool SkillFinder::prioritizing() const {
    return *type_ == "skill" && priorityTopic_ && *priorityTopic_ == *query_;
}

std::string SkillFinder::recommended() const {
    return SkillHost::recommended(*host_);
}

// Only an explicit "unsupported" entry blocks the host. No guide yet, or a guide that does not
// mention the host, counts as supported. The host id "codexExisting" is looked up under "codex".
bool SkillFinder::unsupported() const {
    if (!guide_->has_value())
        return false;
    const std::string id = *host_ == "codexExisting" ? "codex" : *host_;
    for (const auto& environment : (*guide_)->environments)
        if (environment.id == id && environment.status == "unsupported")
            return true;
    return false;
}

// Makes the given work the current task. The one it replaces is cancelled and parked in retired_,
// not destroyed, because its destructor joins and would hold up the model's thread until a network
// call gave in. Parked tasks are freed here once they are done, or in the destructor.
void SkillFinder::begin(std::function<void(Token, const Post&)> work) {
    std::erase_if(retired_, [](const auto& task) { return task->done(); });
    if (pending_) {
        pending_->cancel();
        retired_.push_back(std::move(pending_));
    }
    // The worker gets its own copies: it must not read the model's members, which change on this thread.
    pending_ = std::make_shared<Task>(
        [work = std::move(work), thread = &mainThread_, weak = std::weak_ptr(self_)](Token token) {
            const Post post = [thread, &weak, token](std::function<void(SkillFinder&)> apply) {
                // The token is tested when the continuation runs, not when it is posted. A result
                // queued just before a cancel is therefore dropped too, and cannot overwrite the
                // state of the operation that followed.
                thread->post([weak, token, apply = std::move(apply)] {
                    const auto self = weak.lock();
                    if (!self || token.stop_requested())
                        return;
                    apply(**self);
                });
            };
            work(token, post);
        });
}

void SkillFinder::cancel() {
    if (pending_) {
        pending_->cancel();
        retired_.push_back(std::move(pending_));
        pending_.reset();
    }
    // A cancelled task can no longer post, so nobody else would clear its progress line, and the
    // guards that wait for an empty one would stay shut.
    progress_.set({});
    handoffError_.set(std::nullopt);
}

// Clears what belongs to the selected resource and leaves query, type, host and matches alone, so
// the result list survives opening an entry. Cancelling comes first: otherwise the old task could
// fill the cleared fields again.
void SkillFinder::resetDetail() {
    cancel();
    error_.set(std::nullopt);
    errorPaths_.set({});
    hiddenSkippable_.set(false);
    selected_.set(std::nullopt);
    version_.reset();
    guide_.set(std::nullopt);
    guideRead_.reset();
    package_.set(std::nullopt);
    scan_.set(std::nullopt);
    saved_.set(std::nullopt);
    installations_.set({});
    recordWarning_.set(std::nullopt);
    refusal_.set(std::nullopt);
}

// Cancellation is not shown as an error, and progress is left alone then because cancel() or the
// next operation already owns it. The paths and the skip flag are set before the error text, so an
// observer of the error reads matching details.
void SkillFinder::report(const Failure& failure, Token token) {
    if (failure.isCancelled() || token.stop_requested())
        return;
    errorPaths_.set(failure.paths());
    hiddenSkippable_.set(failure.skippable());
    error_.set(describe(failure));
    progress_.set({});
}

// Skill is the default. "Write a PROMPT" gives prompt because the text is lowercased first, and
// the word may stand anywhere, even inside a longer one.
std::string SkillFinder::typeOf(const std::string& text) {
    const bool prompt = text::lowercased(text).find("prompt") != std::string::npos ||
                        text.find("提示词") != std::string::npos;
    return prompt ? "prompt" : "skill";
}

// Entry from outside with a ready text. The query is cut to the limit, but the type is judged on
// the full text. With an id the search is skipped and that resource is prepared directly; with
// neither an id nor any text the panel is left empty.
void SkillFinder::start(const std::string& text, const std::optional<std::string>& id,
                        const std::optional<std::string>& version, bool priority) {
    resetDetail();
    query_.set(text::firstCharacters(text, queryLimit));
    priorityTopic_ = priority ? std::optional(*query_) : std::nullopt;
    submitted_.set({});
    matches_.set({});
    type_.set(typeOf(text));
    if (id)
        prepare(*id, version);
    else if (!query_->empty())
        search();
}

void SkillFinder::search() {
    const std::string text = text::trimmed(*query_);
    resetDetail();
    matches_.set({});
    submitted_.set(text);
    if (text.empty())
        return;
    // start() already cuts its text, so this limit matters for a query that was set otherwise. The
    // rejected text stays in submitted_ and no worker is started.
    if (text::characterCount(text) > queryLimit || text.find('\n') != std::string::npos) {
        error_.set(tooLong);
        return;
    }
    const std::string type = *type_;
    const bool priority = prioritizing();
    // A skill query that names a host also switches the selected host, before any result arrives,
    // so the later support check and folder suggestion follow it.
    if (type == "skill")
        if (auto named = SkillCatalog::Query(text, false).host)
            host_.set(*named);
    progress_.set(searching);
    begin([text, type, priority, search = calls_.search](Token token, const Post& post) {
        auto found = search(text, type, priority, token);
        post([text, type, found = std::move(found), token](SkillFinder& self) {
            if (!found) {
                self.report(found.error(), token);
                return;
            }
            self.matches_.set(*found);
            self.progress_.set({});
            // A query that names a skill to install goes on to prepare() by itself, but only with
            // exactly one match whose lowercased name equals the requested one. Two matches, or a
            // single one with another name, are left for the user to choose from. prepare()
            // cancels this very task, so nothing may be posted or read from it afterwards.
            if (type != "skill" || found->size() != 1)
                return;
            const auto name = SkillCatalog::Query::installationName(text);
            const auto& only = found->front();
            if (name && text::lowercased(only.name()) == *name)
                self.prepare(only.id, only.currentVersionId);
        });
    });
}

// Runs the same selection and version again, this time leaving hidden files out. It needs a
// previous failure that was marked skippable, and resetDetail() clears that mark, so a second call
// during the retry does nothing.
void SkillFinder::prepareSkippingHidden() {
    if (!selected_->has_value() || !*hiddenSkippable_ || !progress_->empty())
        return;
    prepare(**selected_, version_, true);
}

void SkillFinder::prepare(const std::string& chosen, const std::optional<std::string>& chosenVersion,
                          bool skipHidden) {
    // Copies first: the arguments may be this model's own selection, which resetDetail clears.
    const std::string id = chosen;
    const auto version = chosenVersion;
    resetDetail();
    selected_.set(id);
    version_ = version;
    progress_.set(preparing);
    begin([id, version, skipHidden, calls = calls_](Token token, const Post& post) {
        // The known installations are posted before the network is touched, so they appear even if
        // the guide cannot be read.
        if (calls.installed)
            post([records = calls.installed(id)](SkillFinder& self) { self.installations_.set(records); });
        auto guide = calls.publicGuide(id, version, token);
        // Taken after the answer arrived, so the guide's age in recheck() does not include the
        // time spent waiting for it.
        const auto read = calls.now ? std::optional(calls.now()) : std::nullopt;
        if (token.stop_requested())
            return;
        if (!guide) {
            post([failure = guide.error(), token](SkillFinder& self) { self.report(failure, token); });
            return;
        }
        // Published before it is judged, so that the detail shows what the catalogue says even when it
        // cannot be installed.
        post([guide = *guide, read](SkillFinder& self) {
            self.guideRead_ = read;
            self.guide_.set(guide);
        });
        // Nothing is downloaded for a guide that fails validation.
        if (auto valid = guide->validate(id, version); !valid) {
            post([failure = valid.error(), token](SkillFinder& self) { self.report(failure, token); });
            return;
        }
        post([](SkillFinder& self) { self.progress_.set(downloading); });
        const auto& source = guide->source;
        // Progress lines go through the same post, so those of a cancelled download never reach
        // the view. The callback refers to the worker's own post and is valid only while this
        // fetch runs.
        auto package = calls.fetch(source.repository.value_or(""), source.path.value_or(""),
                                   source.commit.value_or(""), guide->name, token,
                                   {.skipHidden = skipHidden, .progress = [&post](const std::string& line) {
                                        post([line](SkillFinder& self) { self.progress_.set(line); });
                                    }});
        // Scanned here, off the model's thread: a package at the limits holds 8 MB of text.
        auto scan = package ? std::optional(ContentScan::of(*package)) : std::nullopt;
        post([package = std::move(package), scan = std::move(scan), token](SkillFinder& self) mutable {
            if (!package) {
                self.report(package.error(), token);
                return;
            }
            // The scan is published before the package: whoever reacts to the package finds its
            // scan in place, and save() and update() need that scan for the hidden text check.
            self.scan_.set(std::move(scan));
            self.package_.set(std::move(*package)); // a Skill may hold megabytes: moved, not copied
            self.progress_.set({});
        });
    });
}

// Hands a method to a window's chat draft without touching the selected resource. Failures go to
// handoffError_ and leave error_ as it was.
void SkillFinder::useMethod(const std::string& id, const std::string& kind,
                            const std::optional<std::string>& version, std::weak_ptr<MethodTarget> target) {
    if (!progress_->empty())
        return;
    handoffError_.set(std::nullopt);
    // A query that was itself an installation request says nothing about the user's task, so the
    // goal is then empty; any other submitted text is passed on as the goal.
    const std::string goal = SkillCatalog::Query::installationName(*submitted_) ? std::string() : *submitted_;
    progress_.set(handingOff);
    begin([id, kind, version, goal, target, reference = calls_.reference](Token token, const Post& post) {
        auto found = reference(id, kind, version, token);
        post([found = std::move(found), goal, target, token](SkillFinder& self) {
            const auto fail = [token](SkillFinder& model, const Failure& failure) {
                if (failure.isCancelled() || token.stop_requested())
                    return;
                model.handoffError_.set(describe(failure));
                model.progress_.set({});
            };
            if (!found) {
                fail(self, found.error());
                return;
            }
            const auto window = target.lock();
            if (!window) { // the window closed meanwhile: nothing to hand to
                self.progress_.set({});
                return;
            }
            // The window may answer later, so the model's lifetime and the token are checked again
            // in the callback. Until it answers, the progress line stays and keeps other
            // operations out.
            window->useReference(*found, goal,
                                 [weak = std::weak_ptr(self.self_), token, fail](Result<void> done) {
                                     const auto alive = weak.lock();
                                     if (!alive || token.stop_requested())
                                         return;
                                     if (!done)
                                         fail(**alive, done.error());
                                     else
                                         (*alive)->progress_.set({});
                                 });
        });
    });
}

// Describes the folder picker to open, or gives nothing when there is no package, the host is
// unsupported, work is running or the package has already been saved. Commit, name and host are
// copied in so that folderChosen() can tell whether the answer still fits.
std::optional<SkillFinder::FolderRequest> SkillFinder::folderRequest() const {
    if (!package_->has_value() || unsupported() || !progress_->empty() || saved_->has_value())
        return std::nullopt;
    const auto& package = **package_;
    FolderRequest request{
        .title = "安装 " + package.name,
        .prompt = "确认安装",
        .message = "选中宿主的 skills 文件夹。将新建 " + package.name + " 子目录，保留已有文件。",
        .start = std::nullopt,
        .commit = package.commit,
        .name = package.name,
        .host = *host_,
    };
    if (auto start = SkillHost::startFolder(*host_, SkillHost::homeFolder())) {
        const std::string folder = recommended();
        request.start = std::move(start);
        // For a recommended folder "a/b/skills" the message shows ~/a/b/skills and names "b" as
        // the level above that may be picked instead.
        request.message = "选中 ~/" + folder + "。如缺少 skills 子目录，可选中其上一级 " +
                          std::filesystem::path(folder).parent_path().filename().string() +
                          " 文件夹，自动创建 skills/" + package.name + "。";
    }
    return request;
}

// The selection or the host can change while the picker is open. An answer that belongs to another
// commit, name or host is dropped silently, so a folder picked for one package never receives a
// different one.
void SkillFinder::folderChosen(const FolderRequest& request, const std::filesystem::path& picked) {
    if (!package_->has_value() || (*package_)->commit != request.commit ||
        (*package_)->name != request.name || *host_ != request.host)
        return;
    save(SkillHost::targetFolder(picked, *host_));
}

// Installs the prepared package into the folder. The guards repeat those of folderRequest()
// because the state may have moved on since the request was made. Folder and hidden text are
// checked before the worker starts, and a refusal there leaves the package in place for another
// try.
void SkillFinder::save(const std::filesystem::path& folder) {
    if (!guide_->has_value() || !package_->has_value() || unsupported() || !progress_->empty() ||
        saved_->has_value())
        return;
    if (auto allowed = SkillHost::checkFolder(folder, *host_); !allowed) {
        error_.set(allowed.error().description());
        return;
    }
    if (refuseHidden_ && scan_->has_value() && (*scan_)->hasHiddenText()) {
        error_.set(hiddenRefused);
        return;
    }
    error_.set(std::nullopt);
    errorPaths_.set({});
    hiddenSkippable_.set(false);
    progress_.set(installing);
    // The worker takes copies of guide, package and host, so a later selection cannot change what
    // is being written.
    begin([folder, guide = **guide_, read = guideRead_, package = **package_, host = *host_,
           calls = calls_](Token token, const Post& post) {
        const auto finish = [&post, token](Result<std::filesystem::path> outcome,
                                           std::optional<InstallRecord> record = std::nullopt,
                                           std::optional<std::string> warning = std::nullopt) {
            post([outcome = std::move(outcome), record = std::move(record), warning = std::move(warning),
                  token](SkillFinder& self) {
                if (!outcome) {
                    self.report(outcome.error(), token);
                    return;
                }
                self.saved_.set(*outcome);
                self.progress_.set({});
                if (record) {
                    // A reinstall into the same folder replaces what the ledger knew of that folder.
                    auto records = *self.installations_;
                    // With records for folders x and y, a new install into x leaves the new record
                    // first and y's after it; the old record of x goes.
                    std::erase_if(records,
                                  [&](const InstallRecord& old) { return old.folder == record->folder; });
                    records.insert(records.begin(), *record);
                    self.installations_.set(std::move(records));
                }
                if (warning)
                    self.recordWarning_.set(warning);
            });
        };
        // This comes before the install call, so a changed catalogue entry stops the operation
        // with the target folder untouched.
        if (auto same = recheck(calls, guide, package, read, token); !same)
            return finish(fail(same.error()));
        auto installed = calls.install(package, folder, token);
        if (!installed || !calls.remember)
            return finish(std::move(installed));
        // The Skill is in place whatever happens to its record, which is written after the rename.
        auto record = InstallRecord::of(package, guide, host, *installed);
        // A ledger that cannot be written turns into a warning beside a successful save. No record
        // is passed on then, so the installation list does not show an entry the ledger lacks.
        if (auto remembered = calls.remember(record); !remembered)
            return finish(std::move(installed), std::nullopt, remembered.error().description());
        finish(std::move(installed), std::move(record));
    });
}

} // namespace ostrel

namespace ostrel {

// Replaces an installed skill with the prepared package. The target folder comes from the existing
// record, so there is no folder check or picker as in save(). A success fills saved_, which blocks
// another save or update until the detail is reset.
void SkillFinder::update(const InstallRecord& installed) {
    if (!guide_->has_value() || !package_->has_value() || !progress_->empty() || saved_->has_value())
        return;
    if (refuseHidden_ && scan_->has_value() && (*scan_)->hasHiddenText()) {
        error_.set(hiddenRefused);
        return;
    }
    error_.set(std::nullopt);
    refusal_.set(std::nullopt);
    progress_.set(updating);
    begin([installed, guide = **guide_, read = guideRead_, package = **package_,
           calls = calls_](Token token, const Post& post) {
        const auto finish = [&post, token](Result<SkillUpdater::Outcome> outcome) {
            post([outcome = std::move(outcome), token](SkillFinder& self) {
                if (!outcome) {
                    self.report(outcome.error(), token);
                    return;
                }
                // A refusal is a successful call that replaced nothing. Its verification is
                // published first, then the general message is reported, which also clears the
                // progress line.
                if (!outcome->replaced) {
                    self.refusal_.set(outcome->verification);
                    self.report(Failure::message(SkillUpdater::refused), token);
                    return;
                }
                self.saved_.set(outcome->record.folder);
                self.progress_.set({});
                auto records = *self.installations_;
                std::erase_if(records,
                              [&](const InstallRecord& old) { return old.folder == outcome->record.folder; });
                records.insert(records.begin(), outcome->record);
                self.installations_.set(std::move(records));
                if (outcome->warning)
                    self.recordWarning_.set(outcome->warning);
            });
        };
        if (!calls.update)
            return finish(fail(SkillPackageError(SkillUpdater::exchangeFailed)));
        if (auto same = recheck(calls, guide, package, read, token); !same)
            return finish(fail(same.error()));
        // The new record keeps the host and folder of the installed one. The host currently
        // selected in the panel plays no part, so updating cannot move a skill to another host.
        finish(calls.update(installed, package,
                            InstallRecord::of(package, guide, installed.host, installed.folder), token));
    });
}

} // namespace ostrel
