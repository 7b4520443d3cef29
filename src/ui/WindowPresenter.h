// Presents one session in its window: it owns the window, and answers the session's questions there
// (title, alerts, page dialogs, file choosers, the share popover) with libadwaita dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <adwaita.h>

#include "session/Workspace.h"
#include "session/WorkspaceWindow.h"
#include "ui/BrowserWindow.h"
#include "webkit/GObjectPtr.h"

namespace ostrel {

class WindowPresenter final : public WorkspaceWindow {
public:
    struct Size {
        int width;
        int height;
        int minimumWidth;
        int minimumHeight;
    };

    WindowPresenter(GtkApplication* application, Size size);
    ~WindowPresenter() override;
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Starts showing `session` with `page`, its web view widget, laid out by `preferences`.
    void attach(const std::shared_ptr<Workspace>& session, GtkWidget* page, LayoutPreferences preferences);

    OstrelBrowserWindow* window() const { return window_.get(); }
    GtkWindow* gtkWindow() const { return GTK_WINDOW(window_.get()); }

    void setTitle(const std::string& title) override;
    void ask(const Question& question, std::function<void(bool second)> answer) override;
    // The same question over `parent`, or standing on its own in `application` when there is no window.
    static void ask(GtkWindow* parent, GtkApplication* application, const Question& question,
                    std::function<void(bool second)> answer);
    void showDialog(const PageDialog& dialog,
                    std::function<void(std::optional<std::string>)> answer) override;
    void chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) override;
    void askCredential(const std::string& host, WebEngine::CredentialAnswer answer) override;
    void share(const Url& link) override;

private:
    void present(GtkWidget* dialog);

    GObjectPtr<OstrelBrowserWindow> window_;
    // The window's own group: a question it asks blocks this window only.
    GObjectPtr<GtkWindowGroup> group_;
};

} // namespace ostrel
