// The page bridge side of a browsing session: the adapter script, the preferences pushed into the page,
// the effects of the page's status messages and the signed-out reset.
#include "session/AdapterScript.h"
#include "session/MethodInsertion.h"
#include "session/Workspace.h"
#include "site/Theme.h"
#include "skills/SkillFinder.h"

namespace ostrel {
namespace {

// Evaluation is asynchronous, so the script compares the origin again inside the page: by the time
// it runs, the document that syncPreferences() checked may be gone. A page without applyDesktop is
// left alone by the optional call.
constexpr const char* applyDensity = "if (location.origin === originURL) window.applyDesktop?.(mode)";
constexpr const char* applyTheme = "if (location.origin === originURL && window.VemoTheme && "
                                   "window.VemoTheme.getPreference() !== preference)\n"
                                   "    window.VemoTheme.setPreference(preference)";

} // namespace

// Needs the session to be held by a shared_ptr already, since weak_from_this() is empty inside the
// constructor. The callbacks hold weak pointers because the session owns the web view and the
// subscriptions that keep them; shared ones would form a cycle and the session would never be
// destroyed.
void Workspace::attachBridge() {
    channel_ = std::make_unique<StatusChannel>(weak_from_this());
    web_->setMessageHandler([weak = weak_from_this()](const WebEngine::ScriptMessage& message) {
        if (auto self = weak.lock()) {
            self->channel_->receive(message);
        }
    });
    if (services_.skillFinder) {
        skillFinder_ = services_.skillFinder();
    }
    installAdapter();
    if (services_.observePreferences) {
        prefObserver_ = services_.observePreferences([weak = weak_from_this()] {
            if (auto self = weak.lock(); self && !self->closed_) {
                self->installAdapter();
                self->syncPreferences();
            }
        });
    }
    if (services_.signedOut) {
        resetObserver_ = services_.signedOut->subscribe([weak = weak_from_this()](const Workspace* reporter) {
            if (auto self = weak.lock()) {
                self->resetSignedOut(reporter);
            }
        });
    }
}

void Workspace::installAdapter() {
    if (closed_ || !services_.resources) {
        return;
    }
    // The current density and theme are written into the script's source, so a changed preference
    // needs a newly assembled script. That serves later documents; syncPreferences() updates the
    // one already shown.
    auto source = AdapterScript::assemble(*services_.resources,
                                          {
                                              .origin = site_.serializedOrigin(),
                                              .density = services_.density ? services_.density() : "",
                                              .theme = services_.theme ? services_.theme() : "",
                                          });
    if (source) {
        web_->installScript(*source);
    }
}

void Workspace::syncPreferences() {
    auto page = web_->page();
    if (closed_ || !page || !site_.owns(*page)) {
        return;
    }
    std::string origin = site_.serializedOrigin();
    std::string density = services_.density ? services_.density() : "";
    std::string theme = services_.theme ? services_.theme() : "";
    // The worlds are not interchangeable: applyDesktop is looked up in the desktop world,
    // VemoTheme in the page's own. In the wrong one the guards find nothing and the preference is
    // silently not applied.
    web_->evaluate(applyDensity, {{"originURL", origin}, {"mode", density}}, WebEngine::World::desktop,
                   [](WebEngine::Evaluation) {});
    web_->evaluate(applyTheme, {{"originURL", origin}, {"preference", theme}}, WebEngine::World::page,
                   [](WebEngine::Evaluation) {});
}

void Workspace::lookup(const std::string& query, const std::optional<std::string>& id,
                       const std::optional<std::string>& version, bool priority) {
    draftTask_.reset();
    if (skillFinder_) {
        skillFinder_->start(query, id, version, priority);
    }
    if (finding()) {
        endFind();
    }
    chrome_.panel.set(Panel::skills);
}

void Workspace::changeEpoch(std::int64_t epoch) {
    // With epoch_ at 3, a repeated 3 or a 0 is ignored and a 4 resets the sessions. committed()
    // puts epoch_ back to 0, so a 3 from the next document counts as a change again.
    if (epoch < 1 || epoch == epoch_) {
        return;
    }
    epoch_ = epoch;
    if (services_.signedOut) {
        services_.signedOut->notify(this);
    } else {
        resetSignedOut(this);
    }
}

void Workspace::adoptTheme(const std::string& theme) {
    bool known = themeNamed(theme).has_value();
    std::string current = services_.theme ? services_.theme() : "";
    // Equality ends the echo of a theme that syncPreferences() has just pushed. Reports during a
    // load are dropped because the stored theme reaches the page only in finished(); an earlier
    // report could overwrite it with the page's older preference.
    if (!known || theme == current || web_->isLoading() || !services_.storeTheme) {
        return;
    }
    services_.storeTheme(theme);
}

void Workspace::resetSignedOut(const Workspace* reporter) {
    if (closed_) {
        return;
    }
    chrome_.showsOperationsEntry.set(false);
    page_.unread.set(std::string());
    noticeWork_.reset();
    notice_.text.set(std::nullopt);
    find_.text.set(std::string());
    unsaved_ = false;
    if (skillFinder_) {
        skillFinder_->start("", std::nullopt, std::nullopt, false);
    }
    draftTask_.reset();
    chrome_.panel.set(std::nullopt);
    // Invalidates a hand-off still waiting for the page's answer: useReference() compares the
    // generation it remembered with this one before it starts an insertion.
    ++generation_;
    if (services_.cancelTransfers) {
        services_.cancelTransfers();
    }
    // The reporting session keeps its page; the other sessions showing a site page go on to
    // discover.
    if (reporter == this) {
        return;
    }
    auto page = web_->page();
    auto discover = site_.url(std::string(Destination::discover.path));
    if (page && site_.owns(*page) && discover) {
        // Hidden first, so that the signed-in page is not seen while discover loads; committed()
        // makes the view visible again.
        web_->setVisible(false);
        web_->stop();
        open(*discover);
    }
}

} // namespace ostrel
