// The window of one browsing session: the page with its loading and failure cover, the progress line,
// the find bar and the notices. It answers the session's questions with libadwaita dialogs.
#pragma once

#include <functional>
#include <memory>

#include <adwaita.h>

#include "session/GObjectPtr.h"
#include "session/WebKitView.h"
#include "session/Workspace.h"
#include "session/WorkspaceWindow.h"

namespace ostrel {

class BrowserWindow final : public WorkspaceWindow {
public:
    struct Size {
        int width;
        int height;
        int minimumWidth;
        int minimumHeight;
    };

    // `page` is the session's web view widget; the window hosts it and creates nothing of the page.
    BrowserWindow(GtkApplication* application, GtkWidget* page, Size size);
    ~BrowserWindow() override;
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // Starts showing `session`; held weakly, since the session owns this window.
    void attach(const std::shared_ptr<Workspace>& session);

    GtkWindow* gtkWindow() const { return GTK_WINDOW(window_.get()); }
    // Handed a link from the share popover.
    std::function<void(const Url&)> openExternally;
    std::function<void(const std::string&)> copyText;

    void setTitle(const std::string& title) override;
    void ask(const Question& question, std::function<void(bool second)> answer) override;
    void showDialog(const PageDialog& dialog,
                    std::function<void(std::optional<std::string>)> answer) override;
    void chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) override;
    void share(const Url& link) override;

private:
    void build(GtkWidget* page);
    void setupCallbacks();
    void redraw(Workspace::Property property);
    void redrawCover();
    void redrawFind();

    static gboolean onKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer);
    static void onRetry(GtkButton*, gpointer);
    static void onDiscover(GtkButton*, gpointer);
    static void onSearchChanged(GtkSearchEntry*, gpointer);
    static void onSearchActivate(GtkSearchEntry*, gpointer);
    static void onNextMatch(GtkWidget*, gpointer);
    static void onPreviousMatch(GtkWidget*, gpointer);
    static void onEndFind(GtkWidget*, gpointer);

    GObjectPtr<GtkWidget> window_;
    std::weak_ptr<Workspace> session_;
    Observers<Workspace::Property>::Subscription subscription_;
    // Widgets, owned by the window's widget tree.
    GtkWidget* page_ = nullptr;
    GtkWidget* header_ = nullptr;
    GtkWidget* cover_ = nullptr;
    GtkWidget* spinner_ = nullptr;
    GtkWidget* failureBox_ = nullptr;
    GtkWidget* failureLabel_ = nullptr;
    GtkWidget* progress_ = nullptr;
    GtkWidget* notice_ = nullptr;
    GtkWidget* noticeLabel_ = nullptr;
    GtkWidget* findBar_ = nullptr;
    GtkWidget* findEntry_ = nullptr;
    GtkWidget* noMatch_ = nullptr;
    GtkWidget* previous_ = nullptr;
    GtkWidget* next_ = nullptr;
    GtkWidget* shareAnchor_ = nullptr;
    bool syncingFind_ = false;
};

} // namespace ostrel
