// The WebKitGTK adapter: the only code that calls webkit_*. It turns the web view's signals into facts
// for the session's decisions and carries out the session's requests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "session/WebEngine.h"
#include "webkit/GObjectPtr.h"
#include "webkit/WebContext.h"

namespace ostrel {

class WebKitView final : public WebEngine {
public:
    explicit WebKitView(std::shared_ptr<WebContext> context);
    ~WebKitView() override;
    WebKitView(const WebKitView&) = delete;
    WebKitView& operator=(const WebKitView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* view() const { return view_.get(); }

    void setDelegate(Delegate* delegate) override { delegate_ = delegate; }
    std::optional<Url> url() const override;
    std::optional<Url> page() const override { return committed_; }
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override;
    double progress() const override;
    void load(const Url& url) override;
    void reload() override;
    void stop() override;
    void goBack() override;
    void goForward() override;
    void find(const std::string& text, bool backwards, std::function<void(bool found)> done) override;
    void setZoom(double zoom) override;
    void setSwipe(bool enabled) override;
    void setVisible(bool visible) override;
    void focus() override;
    bool composing() const override;
    void edit(Edit command) override;
    void run(const std::string& body, const Arguments& arguments, World world,
             std::function<void(std::optional<bool>)> done) override;
    void evaluate(const std::string& body, const Arguments& arguments, World world,
                  std::function<void(Evaluation)> done) override;
    void installScript(const std::string& source) override;
    void setMessageHandler(MessageHandler handler) override;
    void detach() override;

private:
    void setupCallbacks();
    void watchDocument();
    WebKitUserContentManager* content() const;
    // The script world's name, or null for the page's own world.
    const char* worldName(World world) const;
    NavigationAction actionFacts(WebKitNavigationAction* action, bool newWindow) const;

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer);
    static gboolean onTlsErrors(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void onChanged(GObject*, GParamSpec*, gpointer);
    static void onAddressChanged(GObject*, GParamSpec*, gpointer);
    static void onLoadingChanged(GObject*, GParamSpec*, gpointer);
    static void onMessage(WebKitUserContentManager*, JSCValue*, gpointer);
    static void onHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer);
    static void onProgress(GObject*, GParamSpec*, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer);
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
    static void onDocumentLoaded(WebKitWebResource*, gpointer);
    static void onFound(WebKitFindController*, guint, gpointer);
    static void onNotFound(WebKitFindController*, gpointer);
    void answerFind(bool found);

    std::shared_ptr<WebContext> context_;
    GObjectPtr<WebKitWebView> view_;
    GObjectPtr<GCancellable> cancellable_;
    Delegate* delegate_ = nullptr; // unowned: the session owns this adapter
    // The committed document's main resource, watched until it has arrived completely.
    GObjectPtr<WebKitWebResource> document_;
    std::function<void(bool)> findDone_;
    // Searches sent whose answer has not arrived; the engine answers them in order.
    int findsPending_ = 0;
    bool loadFailed_ = false;
    // The committed document's address, kept because the web view's own address is the one being loaded.
    std::optional<Url> committed_;
    // The current load has committed; until then a changed address is the provisional one.
    bool loadCommitted_ = true;
    MessageHandler handler_;
    bool listening_ = false;
    bool detached_ = false;
};

} // namespace ostrel
