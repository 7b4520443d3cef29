// Recording stand-ins for the web view, the timers and the window, so that a session's decisions can be
// driven by facts without a display.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observers.h"
#include "base/Settings.h"
#include "session/ResourceReader.h"
#include "session/Scheduler.h"
#include "session/SignedOut.h"
#include "session/WebEngine.h"
#include "session/Workspace.h"
#include "session/WorkspaceWindow.h"
#include "site/Site.h"
#include "support/TestSettings.h"

namespace ostrel::testing {

// Replaces the web view, clock, window and resource files behind a Workspace with objects that
// record calls and hand control to the test. Harness wires them together: the session calls into
// the recorders, and the test reads their public fields or fires the stored callbacks. Events
// travel the other way through the engine's delegate, mostly by way of show. Nothing completes by
// itself: loads, searches and scripts stay as records, and delayed work runs when
// ManualScheduler::advance reaches its time. The exception is a credential question, which the
// window answers immediately.
class RecordingEngine final : public WebEngine {
public:
    struct Script {
        std::string body;
        Arguments arguments;
        World world;
        // Kept uncalled, so that a test can choose when the script ends and with what result.
        std::function<void(std::optional<bool>)> done;
    };
    struct Evaluation {
        std::string body;
        Arguments arguments;
        World world;
        std::function<void(WebEngine::Evaluation)> done;
    };
    struct Search {
        std::string text;
        bool backwards;
        std::function<void(bool)> done;
    };

    // Null until setDelegate is called and again after detach.
    Delegate* delegate = nullptr;
    std::optional<Url> current;
    bool back = false;
    bool forwardPossible = false;
    bool busy = false;
    // load only appends here. It leaves the current address and the busy flag alone, so a test
    // that wants the page to arrive calls show afterwards.
    std::vector<std::string> loads;
    int reloads = 0;
    int stops = 0;
    int backs = 0;
    std::vector<Search> searches;
    std::vector<Script> scripts;
    std::vector<Evaluation> evaluations;
    std::vector<std::string> installed;
    MessageHandler handler;
    // While set, a load in progress has not committed yet and the page shown is `committedPage`.
    bool provisional = false;
    // Read by page only while provisional is set. At other times page returns the same address as
    // url.
    std::optional<Url> committedPage;
    // Empty until setZoom is called, which tells "never set" apart from a zoom of 1.
    std::optional<double> zoom;
    bool swipe = true;
    bool visible = true;
    bool detached = false;
    bool composingText = false;
    std::vector<Edit> edits;

    void setDelegate(Delegate* d) override { delegate = d; }
    std::optional<Url> url() const override { return current; }
    std::optional<Url> page() const override { return provisional ? committedPage : current; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forwardPossible; }
    bool isLoading() const override { return busy; }
    double progress() const override { return 0; }
    void load(const Url& url) override { loads.push_back(url.str()); }
    void reload() override { ++reloads; }
    void stop() override { ++stops; }
    void goBack() override { ++backs; }
    void goForward() override {}
    void find(const std::string& text, bool backwards, std::function<void(bool)> done) override {
        searches.push_back({text, backwards, std::move(done)});
    }
    void setZoom(double value) override { zoom = value; }
    void setSwipe(bool enabled) override { swipe = enabled; }
    void setVisible(bool shown) override { visible = shown; }
    void focus() override {}
    bool composing() const override { return composingText; }
    void edit(Edit command) override { edits.push_back(command); }
    void run(const std::string& body, const Arguments& arguments, World world,
             std::function<void(std::optional<bool>)> done) override {
        scripts.push_back({body, arguments, world, std::move(done)});
    }
    void evaluate(const std::string& body, const Arguments& arguments, World world,
                  std::function<void(WebEngine::Evaluation)> done) override {
        evaluations.push_back({body, arguments, world, std::move(done)});
    }
    void installScript(const std::string& source) override { installed.push_back(source); }
    void setMessageHandler(MessageHandler value) override { handler = std::move(value); }
    // Dropping the delegate here means that a later show still changes the address but notifies
    // nobody.
    void detach() override {
        detached = true;
        handler = nullptr;
        delegate = nullptr;
    }

    // Shows `address` as the current page and tells the session, as the web view's notifications do.
    void show(const std::string& address) {
        current = Url::parse(address);
        if (delegate != nullptr) {
            delegate->changed();
        }
    }
};

// Time moves only when a test says so.
class ManualScheduler final : public Scheduler {
public:
    std::chrono::milliseconds now{0};

    // The returned task owns the booking: destroying it removes the call from the table. A caller
    // that discards the result therefore cancels its work at once.
    std::unique_ptr<Task> after(std::chrono::milliseconds delay, std::function<void()> work) override {
        int id = next_++;
        pending_->emplace(id, Entry{now + delay, std::move(work)});
        return std::make_unique<Handle>(pending_, id);
    }

    std::chrono::milliseconds elapsed() const override { return now; }
    // Calls waiting for their time.
    std::size_t pending() const { return pending_->size(); }

    // Runs due calls one at a time and looks at the table again after each, so work booked by a
    // running call is included if it falls inside the span. With advance(120s), a call due at 60s
    // that books another 60s ahead leads to runs at 60s and at 120s.
    void advance(std::chrono::milliseconds by) {
        auto until = now + by;
        while (true) {
            // Among equal times min_element picks the first in the map, which is ordered by rising
            // id, so calls due together run in the order they were booked. An empty table gives
            // end, which is tested before it is dereferenced.
            auto due =
                std::ranges::min_element(*pending_, {}, [](const auto& item) { return item.second.at; });
            if (due == pending_->end() || due->second.at > until) {
                break;
            }
            // The clock moves to the call's own time before the call runs, so that a delay booked
            // inside it counts from there and not from the end of the span.
            now = due->second.at;
            // The work is moved out and its entry erased before it is called, because it may book
            // or cancel calls and so change the table. The call also no longer counts as pending
            // while it runs.
            auto work = std::move(due->second.work);
            pending_->erase(due);
            work();
        }
        // Covers the rest of the span after the last due call, or the whole span if nothing was
        // due.
        now = until;
    }

    // Whether a call is due within `span` from now.
    bool dueWithin(std::chrono::milliseconds span) const {
        // The end of the span is included, matching advance: a call due in exactly 60s counts as
        // due within 60s.
        return std::ranges::any_of(*pending_, [&](const auto& item) { return item.second.at <= now + span; });
    }

private:
    struct Entry {
        std::chrono::milliseconds at;
        std::function<void()> work;
    };
    using Table = std::map<int, Entry>;
    // Shares ownership of the table, so a task may outlive its scheduler and still be destroyed.
    struct Handle final : Task {
        Handle(std::shared_ptr<Table> table, int id) : table(std::move(table)), id(id) {}
        // Erasing by id does nothing if the call has already run, and ids count upwards without
        // reuse, so a late handle cannot remove a newer call.
        ~Handle() override { table->erase(id); }
        std::shared_ptr<Table> table;
        int id;
    };
    std::shared_ptr<Table> pending_ = std::make_shared<Table>();
    int next_ = 1;
};

class RecordingWindow final : public WorkspaceWindow {
public:
    std::string title;
    std::vector<Question> questions;
    // Runs parallel to questions: the answer at an index belongs to the question at the same
    // index. dialogs and dialogAnswers are paired in the same way.
    std::vector<std::function<void(bool)>> answers;
    std::vector<PageDialog> dialogs;
    std::vector<std::function<void(std::optional<std::string>)>> dialogAnswers;
    int fileChoosers = 0;
    std::vector<std::string> shared;

    void setTitle(const std::string& text) override { title = text; }
    void ask(const Question& question, std::function<void(bool)> answer) override {
        questions.push_back(question);
        answers.push_back(std::move(answer));
    }
    void showDialog(const PageDialog& dialog,
                    std::function<void(std::optional<std::string>)> answer) override {
        dialogs.push_back(dialog);
        dialogAnswers.push_back(std::move(answer));
    }
    // Counts the request and drops the answer uncalled, so a dismissal seen by a test must come
    // from the session.
    void chooseFiles(const WebEngine::FileRequest&, WebEngine::FileAnswer) override { ++fileChoosers; }
    void share(const Url& link) override { shared.push_back(link.str()); }
    // The hosts asked for a password; each question is answered with alice:secret.
    std::vector<std::string> credentialHosts;
    // Calls the answer before returning, unlike ask and showDialog, which store theirs.
    void askCredential(const std::string& host, WebEngine::CredentialAnswer answer) override {
        credentialHosts.push_back(host);
        answer(WebEngine::Credential{"alice", "secret"});
    }
};

using test::productionSettings;

// The Referer the engine gives a request started by a page at `address`: its origin.
inline std::optional<Url> originOf(const std::optional<Url>& address) {
    // An address lacking a scheme or a host has no origin to send, so the result is empty.
    if (!address || !address->scheme() || !address->host()) {
        return std::nullopt;
    }
    std::string port = address->port() ? ":" + std::to_string(*address->port()) : "";
    return Url::parse(*address->scheme() + "://" + *address->host() + port + "/");
}

// A row's Referer: none given means the page shown started the request; "" means no Referer at all.
inline std::optional<Url> referrerFor(const char* referrer, const std::optional<Url>& current) {
    // A null pointer and an empty string mean different things here, so the null test must come
    // first; it also guards the dereference below.
    if (referrer == nullptr) {
        return originOf(current);
    }
    return *referrer == '\0' ? std::nullopt : Url::parse(referrer);
}

inline Site productionSite() {
    return *Site::create("https://ostrel.example", productionSettings());
}

inline Site stagingSite() {
    return *Site::create("https://staging.ostrel.example", productionSettings());
}

// Page resources by file name; a name that is absent is a missing file.
class ResourceTable final : public ResourceReader {
public:
    // The transparent comparator lets read look up a string_view without building a string first.
    std::map<std::string, std::string, std::less<>> files;
    std::optional<std::string> read(std::string_view name) const override {
        auto found = files.find(name);
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

// A session on a recording engine, with everything it asks of the application recorded.
struct Harness {
    // Passing the same center to two harnesses makes their sessions share it. Without one, each
    // harness gets its own.
    explicit Harness(Site site = productionSite(), std::shared_ptr<SignedOutCenter> center = nullptr)
        : signedOut(center ? std::move(center) : std::make_shared<SignedOutCenter>()) {
        auto web = std::make_unique<RecordingEngine>();
        // The raw pointer is taken before ownership moves into the services, since web is null
        // after the move.
        engine = web.get();
        Workspace::Services services;
        services.web = std::move(web);
        services.scheduler = scheduler;
        // This callback and those below capture this, so a harness must stay at the address where
        // it was built.
        services.openExternally = [this](const Url& url) { opened.push_back(url.str()); };
        services.copyText = [this](const std::string& text) { copied.push_back(text); };
        services.sidebarPreference = [this] { return storedSidebar; };
        // Stores the value without notifying preferencesChanged, so a test that wants listeners to
        // run has to do that itself.
        services.storeSidebar = [this](bool value) { storedSidebar = value; };
        services.density = [this] { return density; };
        services.theme = [this] { return theme; };
        services.storeTheme = [this](const std::string& value) { theme = value; };
        services.observePreferences = [this](std::function<void()> listener) {
            return preferencesChanged.subscribe(std::move(listener));
        };
        services.resources = resources;
        services.signedOut = signedOut;
        services.cancelTransfers = [this] { ++transfersCancelled; };
        session = Workspace::create(std::move(site), std::move(services));
        session->setWindow(window);
        session->newWindow = [this](const Url& url) { newWindows.push_back(url.str()); };
    }

    // Usable once the session has registered itself with the engine, and no longer after detach,
    // which clears the pointer.
    WebEngine::Delegate& delegate() { return *engine->delegate; }

    RecordingEngine* engine = nullptr; // owned by the session
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
    std::vector<std::string> opened;
    std::vector<std::string> copied;
    std::vector<std::string> newWindows;
    bool storedSidebar = true;
    std::string density = "normal";
    std::string theme = "system";
    Observers<> preferencesChanged;
    std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
    std::shared_ptr<SignedOutCenter> signedOut;
    int transfersCancelled = 0;
    // Declared last and so destroyed first: the fields its callbacks refer to still exist if the
    // session uses them while shutting down. A test that keeps its own copy of this pointer
    // extends the session's life past that order.
    std::shared_ptr<Workspace> session;
};

} // namespace ostrel::testing
