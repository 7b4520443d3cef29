// The application's look at the installed Skills when it starts: the install records are made to agree
// with the folders before anything reads them, and once a day at most the desktop is told how many
// installed Skills have newer versions; the notice opens the installed list.
#include "app/OstrelApp.h"

#include "ui/WindowPresenter.h"
#include "webkit/MainLoopThread.h"

namespace ostrel {

void OstrelApp::connectSkillNotice() {
    GSimpleAction* show = g_simple_action_new("installed-skills", nullptr);
    g_signal_connect(show, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                         static_cast<OstrelApp*>(data)->showInstalledSkills();
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(show));
    g_object_unref(show);
}

void OstrelApp::checkSkills() {
    std::promise<void> settled;
    skillsSettled_ = settled.get_future().share();
    if (!options_.skillCheck) {
        settled.set_value();
        return;
    }
    auto check = *options_.skillCheck;
    const auto now = check.now ? check.now() : SkillUpdateCheck::Clock::now();
    // The setting and the day are read here, on the main thread: the catalogue is not asked at all when
    // the notice is off or was looked for within the day.
    // A start by the bus for a search is no launch by the user: it settles the records and tells nothing.
    const bool service =
        g_application_get_flags(G_APPLICATION(application_.get())) & G_APPLICATION_IS_SERVICE;
    const bool due = !service && (!check.notices || check.notices()) &&
                     SkillUpdateCheck::due(check.checkedAt ? check.checkedAt() : std::nullopt, now);
    skillCheck_ = std::jthread([this, alive = std::weak_ptr<bool>(alive_), calls = std::move(check.calls),
                                store = std::move(check.storeCheckedAt), settled = std::move(settled), due,
                                now](std::stop_token token) mutable {
        if (calls.reconcile)
            calls.reconcile();
        settled.set_value();
        if (!due)
            return;
        const auto outdated = SkillUpdateCheck::countOutdated(calls, token);
        if (!outdated)
            return; // nothing answered: the next start asks again
        MainLoopThread::instance().post([this, alive, store = std::move(store), now, count = *outdated] {
            if (!alive.lock())
                return;
            if (store)
                store(now);
            if (count > 0)
                notifyOutdatedSkills(count);
        });
    });
}

void OstrelApp::notifyOutdatedSkills(std::size_t count) {
    g_autoptr(GNotification) notification = g_notification_new(SkillUpdateCheck::notice(count).c_str());
    g_notification_set_default_action(notification, "app.installed-skills");
    // One notice of its kind: a newer one replaces it.
    g_application_send_notification(G_APPLICATION(application_.get()), "skill-updates", notification);
}

void OstrelApp::showInstalledSkills() {
    // The notice can start the application: then no other launch opens a window.
    launched_ = true;
    auto session = active();
    if (!session && !windows_.empty())
        session = windows_.begin()->second.session;
    if (!session)
        session = openWindow();
    const Window* window = session ? windowOf(*session) : nullptr;
    if (window == nullptr || !window->presenter)
        return;
    GtkWindow* shown = window->presenter->gtkWindow();
    gtk_window_present(shown);
    gtk_widget_activate_action(GTK_WIDGET(shown), "win.skills-page", "s", "installed");
}

} // namespace ostrel
