/*
 * Answers a desktop shell's searches without blocking the main thread, and remembers what it
 * answered. start hands the text to a worker, which searches skills and prompts at the same time
 * and posts what it has by the deadline back to finish on the main thread. At most one search
 * waits for its reply; a new one first ends the old with an empty list. remember gives the results
 * ids and stores them, and subsearch, metas and choice later resolve those ids. Workers that have
 * been answered or abandoned stay in `retired_` until they can be joined.
 */
#include "catalog/ShellSearch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "base/Text.h"
#include "catalog/Query.h"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;
using Results = std::vector<CatalogResource>;

constexpr std::size_t rememberedAnswers = 8;
constexpr std::size_t longestLine = 120;

// Blank terms are dropped, so they can neither demand nor satisfy a match.
std::vector<std::string> lowered(const std::vector<std::string>& terms) {
    std::vector<std::string> out;
    for (const auto& term : terms) {
        if (auto word = text::lowercased(text::trimmed(term)); !word.empty()) {
            out.push_back(std::move(word));
        }
    }
    return out;
}

// A prefix no earlier run of the program used, so that an id the desktop kept from one never names a result
// of another.
std::string idPrefix() {
    std::random_device random;
    // Two 32-bit draws form one 64-bit number; the first is widened before the shift, which would
    // be undefined on 32 bits.
    const std::uint64_t nonce = (std::uint64_t{random()} << 32) ^ random();
    return "r" + std::to_string(nonce) + "-";
}

} // namespace

// One search in flight: a worker that runs both kinds at once and hands back what is ready at the deadline.
struct ShellSearch::Run {
    // The request is needed because the worker listens to this stop source and not to the
    // jthread's own.
    ~Run() { stop.request_stop(); } // the worker then joins

    std::stop_source stop;
    // Set as the worker's last act, so start can tell which retired runs can be destroyed without
    // a long join.
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::jthread worker; // last: started once the members above exist
};

ShellSearch::ShellSearch(MainThread& mainThread, Search search, std::chrono::milliseconds deadline)
    : mainThread_(mainThread), search_(std::move(search)), deadline_(deadline), prefix_(idPrefix()),
      self_(std::make_shared<ShellSearch*>(this)) {}

ShellSearch::~ShellSearch() {
    // Goes first: a finish still queued on the main thread then finds its weak pointer expired and
    // does nothing.
    self_.reset();
    abandon();
    // Destroying the runs joins their workers, so this waits until the running searches have
    // returned.
    retired_.clear();
}

std::string ShellSearch::joined(const std::vector<std::string>& terms) {
    std::vector<std::string> words;
    for (const auto& term : terms) {
        // Terms may hold white space themselves: "a  b" and "c" become "a b c".
        for (auto& word : text::splitAtWhiteSpace(term)) {
            words.push_back(std::move(word));
        }
    }
    std::string out;
    for (const auto& word : words) {
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

bool ShellSearch::searchable(const std::string& text) {
    return !text.empty() && text::characterCount(text) <= longest && text.find('\n') == std::string::npos;
}

bool ShellSearch::extends(const std::string& newer, const std::string& older) {
    // An empty older text would be a prefix of everything, so it is ruled out. Equal texts count
    // as an extension.
    return !older.empty() && text::lowercased(newer).starts_with(text::lowercased(older));
}

bool ShellSearch::stillMatches(const CatalogResource& resource, const std::vector<std::string>& newer,
                               const std::vector<std::string>& older) {
    // The line breaks keep a word from matching across the end of one field and the start of the
    // next.
    std::string haystack =
        resource.name() + "\n" + resource.content.title + "\n" + resource.content.summary.value_or("");
    for (const auto& tool : resource.content.tools.value_or(std::vector<std::string>{})) {
        haystack += "\n" + tool;
    }
    if (resource.githubStarsSource) {
        haystack += "\n" + resource.githubStarsSource->repository;
    }
    haystack = text::lowercased(haystack);
    const auto known = lowered(older);
    for (const auto& word : lowered(newer)) {
        // A word the earlier search had already understood needs no literal match: it found this result.
        if (std::ranges::find(known, word) == known.end() && haystack.find(word) == std::string::npos) {
            return false;
        }
    }
    return true;
}

std::vector<CatalogResource> ShellSearch::merged(const std::string& text, const Results& skills,
                                                 const Results& prompts) {
    const SkillCatalog::Query query(text, false);
    Results out;
    std::size_t s = 0;
    std::size_t p = 0;
    // Merges the two lists by comparing their heads, so each keeps its own order, and a tie goes
    // to the skill. Skills scoring 12 and 5 with prompts scoring 12 and 7 give skill 12, prompt
    // 12, prompt 7, skill 5.
    while (out.size() < limit && (s < skills.size() || p < prompts.size())) {
        const bool prompt =
            s == skills.size() || (p < prompts.size() && query.score(prompts[p]) > query.score(skills[s]));
        out.push_back(prompt ? prompts[p++] : skills[s++]);
    }
    return out;
}

std::string ShellSearch::description(const CatalogResource& resource) {
    if (resource.type != "skill") {
        return "Prompt";
    }
    static const text::Regex repository(R"(\A[A-Za-z0-9._-]{1,100}/[A-Za-z0-9._-]{1,100}\z)");
    // A repository that does not look like "owner/repo" is left out of the description instead of
    // being shown.
    if (resource.githubStarsSource && repository.matchesWhole(resource.githubStarsSource->repository)) {
        return "Skill · 仓库 " + resource.githubStarsSource->repository;
    }
    return "Skill";
}

std::string ShellSearch::line(const std::string& text) {
    std::string spaced = text;
    for (char& c : spaced) {
        // Without the cast, bytes of Chinese characters could be negative where char is signed,
        // and would be blanked as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return text::firstCharacters(joined({spaced}), longestLine);
}

void ShellSearch::initial(const std::vector<std::string>& terms, Reply reply) {
    start(terms, std::move(reply));
}

void ShellSearch::subsearch(const std::vector<std::string>& previous, const std::vector<std::string>& terms,
                            Reply reply) {
    const std::string text = joined(terms);
    const Answer* earlier = answerHolding(previous);
    // The catalogue understands a request rather than matching its letters, so a longer request may find
    // what a shorter one did not: only a complete answer with something left after filtering is narrowed
    // here.
    if (earlier != nullptr && earlier->complete && searchable(text) && extends(text, earlier->text)) {
        std::vector<std::string> kept;
        for (const auto& id : previous) {
            // `at` finds the id, since answerHolding has just found it in a remembered answer and
            // remember keeps the resources those answers list.
            if (stillMatches(resources_.at(id), terms, earlier->terms)) {
                kept.push_back(id);
            }
        }
        if (!kept.empty()) {
            abandon();
            // The old ids are reused, so no resource is stored again. `earlier` must not be used
            // after this, because remember may drop the answer it points to.
            remember(Answer{terms, text, true, kept}, {});
            reply(std::move(kept));
            return;
        }
    }
    start(terms, std::move(reply));
}

void ShellSearch::start(const std::vector<std::string>& terms, Reply reply) {
    abandon();
    std::erase_if(retired_, [](const auto& run) { return run->done->load(); });
    const std::string text = joined(terms);
    if (!searchable(text)) {
        // Text that cannot be searched is answered at once with an empty list, without starting a
        // thread.
        remember(Answer{terms, text, true, {}}, {});
        reply({});
        return;
    }
    // Marks this search, so that finish can recognise a result that belongs to an earlier one.
    const std::uint64_t generation = ++generation_;
    auto run = std::make_shared<Run>();
    const auto until = Clock::now() + deadline_;
    // The worker gets its own copies of the search function and the text, as it outlives this
    // call. It reaches the object only through the weak pointer.
    run->worker = std::jthread([search = search_, text, until, stop = run->stop.get_token(), done = run->done,
                                thread = &mainThread_, weak = std::weak_ptr(self_), generation] {
        struct Lists {
            std::mutex mutex;
            // The `_any` variant is required for a wait that a stop token can interrupt.
            std::condition_variable_any changed;
            std::optional<Result<Results>> kinds[2];
        };
        auto lists = std::make_shared<Lists>();
        std::stop_source children;
        {
            // Passes a stop of the run on to both searches; the separate source also lets the
            // worker stop them itself after the deadline.
            std::stop_callback forward(stop, [&children] { children.request_stop(); });
            auto child = [&](int kind, const char* type) {
                return std::jthread([&search, &text, lists, kind, type, token = children.get_token()] {
                    auto found = search(text, type, token);
                    std::lock_guard lock(lists->mutex);
                    lists->kinds[kind] = std::move(found);
                    lists->changed.notify_all();
                });
            };
            // Both threads refer to the worker's `search` and `text`, so they are joined at the
            // end of this block, before those go away.
            std::jthread skillSearch = child(0, "skill");
            std::jthread promptSearch = child(1, "prompt");
            {
                // This lock must be released before the joins below: a late search needs the mutex
                // to store its result, and holding it would deadlock.
                std::unique_lock lock(lists->mutex);
                lists->changed.wait_until(lock, stop, until, [&] {
                    return lists->kinds[0].has_value() && lists->kinds[1].has_value();
                });
                // After a stop nothing is posted, because abandon has already given the reply.
                if (!stop.stop_requested()) {
                    // What is ready at the deadline is the answer; a failed kind adds nothing.
                    bool complete = true;
                    Results found[2];
                    for (int kind = 0; kind < 2; ++kind) {
                        // The first test asks whether the kind has arrived, the second whether it
                        // succeeded.
                        if (lists->kinds[kind] && *lists->kinds[kind]) {
                            found[kind] = **lists->kinds[kind];
                        } else {
                            complete = false;
                        }
                    }
                    thread->post([weak, generation, skills = std::move(found[0]),
                                  prompts = std::move(found[1]), complete]() mutable {
                        if (const auto self = weak.lock()) {
                            (*self)->finish(generation, std::move(skills), std::move(prompts), complete);
                        }
                    });
                }
            }
            // Late searches are of no use to anyone: stop them before waiting for them.
            children.request_stop();
        }
        done->store(true);
    });
    waiting_ = Waiting{generation, terms, std::move(reply), std::move(run)};
}

void ShellSearch::finish(std::uint64_t generation, Results skills, Results prompts, bool complete) {
    // A result may already be queued when its search is abandoned; the generation keeps it from
    // answering a newer one.
    if (!waiting_ || waiting_->generation != generation) {
        return;
    }
    // Taken out before the reply is called, so a reply that starts another search finds no search
    // waiting.
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    // The worker may still be waiting for a late search, so the run is set aside instead of being
    // joined on the main thread.
    retired_.push_back(std::move(waiting.run));
    const std::string text = joined(waiting.terms);
    // Remembered before the reply, so the ids can be resolved as soon as the caller has them.
    auto ids = remember(Answer{waiting.terms, text, complete, {}}, merged(text, skills, prompts));
    waiting.reply(std::move(ids));
}

void ShellSearch::abandon() {
    if (!waiting_) {
        return;
    }
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    waiting.run->stop.request_stop();
    retired_.push_back(std::move(waiting.run));
    // The caller still gets its one reply, an empty list.
    waiting.reply({});
}

std::vector<std::string> ShellSearch::remember(Answer answer, const Results& results) {
    for (const auto& resource : results) {
        std::string id = prefix_ + std::to_string(++nextId_);
        resources_.emplace(id, resource);
        answer.ids.push_back(std::move(id));
    }
    answers_.push_back(std::move(answer));
    // The ninth answer pushes out the oldest. Narrowed answers share ids with earlier ones, so a
    // resource goes only when no remaining answer lists it.
    if (answers_.size() > rememberedAnswers) {
        answers_.pop_front();
        std::erase_if(resources_, [this](const auto& entry) {
            return std::ranges::none_of(answers_, [&](const Answer& kept) {
                return std::ranges::find(kept.ids, entry.first) != kept.ids.end();
            });
        });
    }
    return answers_.back().ids;
}

const ShellSearch::Answer* ShellSearch::answerHolding(const std::vector<std::string>& ids) const {
    // Needed because the test below would be true of any answer for an empty list.
    if (ids.empty()) {
        return nullptr;
    }
    // Searches from the newest, so ids shared after narrowing lead to the latest text. One answer
    // has to hold all the ids.
    for (auto answer = answers_.rbegin(); answer != answers_.rend(); ++answer) {
        if (std::ranges::all_of(ids, [&](const std::string& id) {
                return std::ranges::find(answer->ids, id) != answer->ids.end();
            })) {
            return &*answer;
        }
    }
    return nullptr;
}

std::vector<ShellSearch::Meta> ShellSearch::metas(const std::vector<std::string>& ids) const {
    std::vector<Meta> out;
    for (const auto& id : ids) {
        // Ids that are no longer remembered are skipped, so the result can be shorter than the
        // request.
        if (auto found = resources_.find(id); found != resources_.end()) {
            out.push_back(Meta{id, line(found->second.content.title), description(found->second)});
        }
    }
    return out;
}

std::optional<ShellSearch::Choice> ShellSearch::choice(const std::string& id) const {
    const auto found = resources_.find(id);
    if (found == resources_.end()) {
        return std::nullopt;
    }
    const CatalogResource& resource = found->second;
    // Checked again here: this is what a path and a window will be built from.
    if (!CatalogResource::isIdentifier(resource.id) ||
        (resource.type != "skill" && resource.type != "prompt")) {
        return std::nullopt;
    }
    const Answer* answer = answerHolding({id});
    return Choice{resource, answer != nullptr ? answer->text : std::string()};
}

} // namespace ostrel
