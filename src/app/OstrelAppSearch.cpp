// The application's side of the desktop search: the provider on its connection, a chosen result in the
// skill finder of a window, and the site's search for the words.
#include "app/OstrelApp.h"
#include "app/ShellSearchProvider.h"
#include "catalog/SkillCatalog.h"
#include "site/Destination.h"
#include "skills/SkillFinder.h"
#include "ui/WindowPresenter.h"
#include "webkit/MainLoopThread.h"

namespace ostrel {

bool OstrelApp::exportSearch(GDBusConnection* connection, const char* path) {
    auto search = std::make_unique<ShellSearch>(
        MainLoopThread::instance(),
        [](const std::string& text, const std::string& type, std::stop_token stop) {
            return SkillCatalog::search(text, type, false, std::move(stop));
        },
        options_.searchDeadline);
    GApplication* application = G_APPLICATION(application_.get());
    ShellSearchProvider::Actions actions{
        .activate = [this](const std::optional<ShellSearch::Choice>& choice,
                           std::uint32_t timestamp) { showResult(choice, timestamp); },
        .launchSearch = [this](const std::string& text,
                               std::uint32_t timestamp) { searchSite(text, timestamp); },
        .hold = [application] { g_application_hold(application); },
        .release = [application] { g_application_release(application); },
    };
    g_autoptr(GError) error = nullptr;
    searchProvider_ =
        ShellSearchProvider::create(connection, std::string(path) + ShellSearchProvider::pathSuffix,
                                    options_.applicationId, std::move(search), std::move(actions), &error);
    return searchProvider_ != nullptr;
}

void OstrelApp::raise(const Workspace& session, std::uint32_t timestamp) {
    if (const Window* window = windowOf(session)) {
        gtk_window_present_with_time(window->presenter->gtkWindow(), timestamp);
    }
}

void OstrelApp::showResult(const std::optional<ShellSearch::Choice>& choice, std::uint32_t timestamp) {
    launched_ = true;
    auto session = active();
    if (!session) {
        session = reopen();
    }
    if (!session) {
        return;
    }
    raise(*session, timestamp);
    if (!choice) {
        return;
    }
    const CatalogResource& resource = choice->resource;
    if (resource.type == "skill") {
        // The finder fetches the guide again and checks it is public and of that version.
        session->lookup(choice->text, resource.id, resource.currentVersionId, false);
        return;
    }
    // A prompt has no detail of its own in the finder: its search, among whose results it is.
    session->lookup({}, std::nullopt, std::nullopt, false);
    if (SkillFinder* finder = session->skillFinder()) {
        finder->setQuery(choice->text);
        finder->setType("prompt");
        finder->search();
    }
}

void OstrelApp::searchSite(const std::string& text, std::uint32_t timestamp) {
    launched_ = true;
    const auto path = Destination::search(text);
    const auto address = path ? site_.url(*path) : std::nullopt;
    // A window of its own, so that no page with unsaved input is navigated away.
    auto session = address ? openWindow(*address) : reopen();
    if (session) {
        raise(*session, timestamp);
    }
}

} // namespace ostrel
