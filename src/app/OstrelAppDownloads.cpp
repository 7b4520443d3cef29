// How the application joins the shared download list: the network session's downloads go to it, its
// save question goes to the owner's window, and the quit guard asks about what still runs.
#include "app/OstrelApp.h"

#include "downloads/SaveDialog.h"
#include "ui/WindowPresenter.h"
#include "webkit/WebKitView.h"

namespace ostrel {
namespace {

// Both ways of asking in askAboutDownloads use this one question, so its wording and choices are
// the same with or without a window.
const WorkspaceWindow::Question downloadQuestion{
    .message = "仍有文件正在下载",
    .detail = "现在退出将中断下载。",
    .first = "继续下载",
    .second = "退出",
};

} // namespace

// The services are set before WebKitDownloads joins the network session to the list, so a download
// that starts at once already finds its save question and its end notice. application_ must exist
// by now, since the action is added to it.
void OstrelApp::connectDownloads() {
    std::weak_ptr<bool> alive = alive_;
    Transfers::Services services;
    services.scheduler = options_.scheduler;
    if (options_.chooseDestination) {
        services.choose = options_.chooseDestination;
    } else {
        services.choose = [this](Workspace& owner, const std::string& name, Transfers::Answer answer) {
            // An owner that is not in the registry gives null, and the dialog is then asked for
            // without a parent window.
            const Window* window = windowOf(owner);
            SaveDialog::ask(window != nullptr ? window->presenter->gtkWindow() : nullptr, name,
                            std::move(answer));
        };
    }
    // The shared list can outlive this object. The weak alive_ no longer locks once the
    // application is gone, so a late end is dropped before `this` is used.
    services.ended = [this, alive](Workspace& owner, const std::string& text) {
        if (alive.lock()) {
            downloadEnded(owner, text);
        }
    };
    Transfers::shared().setServices(std::move(services));
    downloads_ = std::make_unique<WebKitDownloads>(store_->session(), Transfers::shared(),
                                                   [this](WebKitWebView* view) { return sessionOf(view); });

    // The default action of a download's desktop notification.
    GSimpleAction* present = g_simple_action_new("present-window", G_VARIANT_TYPE_INT64);
    g_signal_connect(present, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* number, gpointer data) {
                         auto* self = static_cast<OstrelApp*>(data);
                         // The notification may be clicked after its window closed; a number no
                         // longer registered does nothing.
                         auto found = self->windows_.find(g_variant_get_int64(number));
                         if (found != self->windows_.end()) {
                             gtk_window_present(found->second.presenter->gtkWindow());
                         }
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(present));
    // The action map holds its own reference, so the one from creation is given up here.
    g_object_unref(present);
}

std::shared_ptr<Workspace> OstrelApp::sessionOf(WebKitWebView* view) const {
    for (const auto& [number, window] : windows_) {
        if (window.web->view() == view) {
            return window.session;
        }
    }
    return nullptr;
}

void OstrelApp::downloadEnded(Workspace& owner, const std::string& text) {
    // With no active session this compares null with the owner, so the notice is still sent.
    if (active().get() == &owner) {
        return;
    }
    // Stays empty when the owner has no registered window; the notification then gets no default
    // action and a click merely activates the application.
    std::optional<std::int64_t> window;
    for (const auto& [number, each] : windows_) {
        if (each.session.get() == &owner) {
            window = number;
        }
    }
    if (options_.notifyDesktop) {
        options_.notifyDesktop(text, window);
        return;
    }
    g_autoptr(GNotification) notification = g_notification_new(text.c_str());
    if (window) {
        // The target's type must match the int64 declared for present-window: window 3 travels as
        // int64 3 and is looked up in windows_ under 3.
        g_notification_set_default_action_and_target_value(notification, "app.present-window",
                                                           g_variant_new_int64(*window));
    }
    // Without an id, notices of several downloads stand side by side instead of replacing each
    // other.
    g_application_send_notification(G_APPLICATION(application_.get()), nullptr, notification);
}

void OstrelApp::askAboutDownloads(std::function<void(bool quit)> answer) {
    std::shared_ptr<WorkspaceWindow> window;
    if (auto session = active()) {
        window = session->window();
    } else if (!windows_.empty()) {
        // The map is ordered by number, so this is the open window with the lowest one.
        window = windows_.begin()->second.presenter;
    }
    if (window) {
        window->ask(downloadQuestion, std::move(answer));
        return;
    }
    // With no window open the question stands on its own.
    WindowPresenter::ask(nullptr, application_.get(), downloadQuestion, std::move(answer));
}

} // namespace ostrel
