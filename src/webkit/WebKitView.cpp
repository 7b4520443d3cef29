#include "webkit/WebKitView.h"

#include <vector>

namespace ostrel {
namespace {

std::optional<Url> parse(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    return Url::parse(text);
}

std::optional<Url> referrerOf(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
    return headers != nullptr ? parse(soup_message_headers_get_one(headers, "Referer")) : std::nullopt;
}

NavigationAction::Type typeOf(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationAction::Type::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationAction::Type::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationAction::Type::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationAction::Type::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationAction::Type::formResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationAction::Type::other;
}

// Holds a script dialog that is answered later and closes it even if the answer is never given.
struct PendingDialog {
    explicit PendingDialog(WebKitScriptDialog* dialog) : dialog(webkit_script_dialog_ref(dialog)) {}
    ~PendingDialog() {
        if (closes) {
            webkit_script_dialog_close(dialog);
        }
        webkit_script_dialog_unref(dialog);
    }
    PendingDialog(const PendingDialog&) = delete;
    PendingDialog& operator=(const PendingDialog&) = delete;
    WebKitScriptDialog* dialog;
    bool answered = false;
    // An answer given while the script-dialog signal still runs is delivered by WebKit when the signal
    // returns; closing the dialog there as well ends it twice.
    bool closes = true;
};

struct PendingFiles {
    explicit PendingFiles(WebKitFileChooserRequest* request)
        : request(GObjectPtr<WebKitFileChooserRequest>::retain(request)) {}
    ~PendingFiles() {
        if (!answered) {
            webkit_file_chooser_request_cancel(request.get());
        }
    }
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;
    GObjectPtr<WebKitFileChooserRequest> request;
    bool answered = false;
};

// A request for credentials waiting for its answer. The engine may give up on it first (the load was
// stopped): it is not answered then.
struct PendingCredential {
    explicit PendingCredential(WebKitAuthenticationRequest* request)
        : request(GObjectPtr<WebKitAuthenticationRequest>::retain(request)) {
        g_signal_connect_swapped(request, "cancelled",
                                 G_CALLBACK(+[](PendingCredential* self) { self->answered = true; }), this);
    }
    ~PendingCredential() {
        g_signal_handlers_disconnect_by_data(request.get(), this);
        if (!answered) {
            webkit_authentication_request_cancel(request.get());
        }
    }
    PendingCredential(const PendingCredential&) = delete;
    PendingCredential& operator=(const PendingCredential&) = delete;
    GObjectPtr<WebKitAuthenticationRequest> request;
    bool answered = false;
};

// The arguments as the a{sv} dictionary of strings that the function body sees by name; a floating
// reference that the call takes.
GVariant* namedArguments(const WebEngine::Arguments& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : arguments) {
        g_variant_builder_add(&builder, "{sv}", name.c_str(), g_variant_new_string(value.c_str()));
    }
    return g_variant_builder_end(&builder);
}

// WebKitGTK parents a hidden text view to every web view, only to read GTK's editing key bindings from
// the keys it is forwarded. Left focusable it is the next stop in the window's Tab order: when the page
// hands the focus back after its last element, the window gives it to that text view, which keeps every
// further Tab as a tab character, so the keyboard never leaves the page. It needs no focus for its job.
void keepKeyTranslatorOutOfFocus(GtkWidget* view) {
    for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_TEXT_VIEW(child)) {
            gtk_widget_set_focusable(child, FALSE);
            gtk_widget_set_can_focus(child, FALSE);
        }
    }
}

// The back/forward swipe needs a touchscreen or a touchpad. While it is enabled WebKit keeps a snapshot of
// every page visited (about 4 MB each in the application's process, for the life of the window), so
// without such a device it stays off.
bool touchDevice() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    if (seat == nullptr) {
        return false;
    }
    bool found = (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_TOUCH) != 0;
    GList* devices = gdk_seat_get_devices(seat, GDK_SEAT_CAPABILITY_ALL_POINTING);
    for (GList* item = devices; item != nullptr && !found; item = item->next) {
        const GdkInputSource source = gdk_device_get_source(GDK_DEVICE(item->data));
        found = source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TOUCHSCREEN;
    }
    g_list_free(devices);
    return found;
}

struct PendingScript {
    std::function<void(std::optional<bool>)> done;
};

} // namespace

WebKitView::WebKitView(std::shared_ptr<WebContext> context)
    : context_(std::move(context)), cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_user_agent_with_application_details(settings, "VemoOstrelMac", "2.0");
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, touchDevice());

    // Frames other than the site's own answer their dialogs inside the web process (the application's web
    // process extension): WebKitGTK does not say which frame opened a dialog. Every web view has a content
    // manager of its own, so a script message that reaches this manager was posted by this view's page.
    WebKitUserContentManager* content = webkit_user_content_manager_new();

    auto* view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", context_->session(), "settings",
                              settings, "user-content-manager", content, nullptr);
    view_ = GObjectPtr<WebKitWebView>::retain(WEBKIT_WEB_VIEW(view));
    g_object_unref(settings);
    g_object_unref(content);
    keepKeyTranslatorOutOfFocus(widget());
    // What a screen reader says of the focused page (the page's own document is not in the tree).
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, "页面内容", -1);
    setupCallbacks();
}

WebKitView::~WebKitView() {
    detach();
}

const char* WebKitView::worldName(World world) const {
    return world == World::desktop ? context_->world().c_str() : nullptr;
}

WebKitUserContentManager* WebKitView::content() const {
    return webkit_web_view_get_user_content_manager(view_.get());
}

void WebKitView::setupCallbacks() {
    WebKitWebView* view = view_.get();
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onTerminated), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(onAddressChanged), this);
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(onLoadingChanged), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view), "changed", G_CALLBACK(onHistoryChanged),
                     this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onFileChooser), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(onAuthenticate), this);
    // The site's pages need none of the engine's permissions (pointer lock, notifications, location,
    // camera and microphone, reading the clipboard, storage access), and the request does not say which
    // frame asks, so a foreign frame's would pass for the site's. Left alone, WebKit grants pointer lock.
    g_signal_connect(view, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                         webkit_permission_request_deny(request);
                         return TRUE;
                     }),
                     nullptr);
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    g_signal_connect(finder, "found-text", G_CALLBACK(onFound), this);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(onNotFound), this);
}

void WebKitView::detach() {
    if (detached_) {
        return;
    }
    detached_ = true;
    setMessageHandler(nullptr);
    delegate_ = nullptr;
    if (document_) {
        g_signal_handlers_disconnect_by_data(document_.get(), this);
        document_.reset();
    }
    findDone_ = nullptr;
    g_cancellable_cancel(cancellable_.get());
    WebKitWebView* view = view_.get();
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view), this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view), this);
}

std::optional<Url> WebKitView::url() const {
    return parse(webkit_web_view_get_uri(view_.get()));
}

bool WebKitView::canGoBack() const {
    return webkit_web_view_can_go_back(view_.get());
}

bool WebKitView::canGoForward() const {
    return webkit_web_view_can_go_forward(view_.get());
}

bool WebKitView::isLoading() const {
    return webkit_web_view_is_loading(view_.get());
}

double WebKitView::progress() const {
    return webkit_web_view_get_estimated_load_progress(view_.get());
}

void WebKitView::load(const Url& url) {
    webkit_web_view_load_uri(view_.get(), url.str().c_str());
}

void WebKitView::reload() {
    webkit_web_view_reload(view_.get());
}

void WebKitView::stop() {
    webkit_web_view_stop_loading(view_.get());
}

void WebKitView::goBack() {
    webkit_web_view_go_back(view_.get());
}

void WebKitView::goForward() {
    webkit_web_view_go_forward(view_.get());
}

void WebKitView::find(const std::string& text, bool backwards, std::function<void(bool)> done) {
    WebKitFindController* finder = webkit_web_view_get_find_controller(view_.get());
    // A newer search supersedes the one still running; its answer is never given.
    findDone_ = nullptr;
    if (text.empty()) {
        findsPending_ = 0;
        webkit_find_controller_search_finish(finder);
        done(false);
        return;
    }
    ++findsPending_;
    findDone_ = std::move(done);
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (backwards) {
        options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    }
    webkit_find_controller_search(finder, text.c_str(), options, G_MAXUINT);
}

void WebKitView::setZoom(double zoom) {
    webkit_web_view_set_zoom_level(view_.get(), zoom);
}

void WebKitView::setSwipe(bool enabled) {
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_.get()),
                                                                enabled && touchDevice());
}

void WebKitView::setVisible(bool visible) {
    gtk_widget_set_visible(widget(), visible);
}

void WebKitView::focus() {
    gtk_widget_grab_focus(widget());
}

bool WebKitView::composing() const {
    WebKitInputMethodContext* context = webkit_web_view_get_input_method_context(view_.get());
    if (context == nullptr) {
        return false;
    }
    g_autofree char* text = nullptr;
    webkit_input_method_context_get_preedit(context, &text, nullptr, nullptr);
    return text != nullptr && *text != '\0';
}

void WebKitView::edit(Edit command) {
    const char* name = WEBKIT_EDITING_COMMAND_UNDO;
    switch (command) {
    case Edit::undo:
        name = WEBKIT_EDITING_COMMAND_UNDO;
        break;
    case Edit::redo:
        name = WEBKIT_EDITING_COMMAND_REDO;
        break;
    case Edit::cut:
        name = WEBKIT_EDITING_COMMAND_CUT;
        break;
    case Edit::copy:
        name = WEBKIT_EDITING_COMMAND_COPY;
        break;
    case Edit::paste:
        name = WEBKIT_EDITING_COMMAND_PASTE;
        break;
    case Edit::selectAll:
        name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
        break;
    }
    webkit_web_view_execute_editing_command(view_.get(), name);
}

void WebKitView::run(const std::string& body, const Arguments& arguments, World world,
                     std::function<void(std::optional<bool>)> done) {
    auto* pending = new PendingScript{std::move(done)};
    webkit_web_view_call_async_javascript_function(
        view_.get(), body.c_str(), -1, namedArguments(arguments), worldName(world), nullptr,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                return;
            }
            std::optional<bool> answer;
            if (value != nullptr && jsc_value_is_boolean(value)) {
                answer = jsc_value_to_boolean(value) != FALSE;
            }
            pending->done(answer);
        },
        pending);
}

void WebKitView::evaluate(const std::string& body, const Arguments& arguments, World world,
                          std::function<void(Evaluation)> done) {
    using Done = std::function<void(Evaluation)>;
    webkit_web_view_call_async_javascript_function(
        view_.get(), body.c_str(), -1, namedArguments(arguments), worldName(world), nullptr,
        cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            g_autoptr(GError) error = nullptr;
            g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                return;
            }
            if (error != nullptr) {
                (*done)(std::unexpected(std::string(error->message)));
                return;
            }
            std::optional<std::string> text;
            if (value != nullptr && jsc_value_is_string(value)) {
                g_autofree char* string = jsc_value_to_string(value);
                text = string;
            }
            (*done)(std::move(text));
        },
        new Done(std::move(done)));
}

void WebKitView::installScript(const std::string& source) {
    WebKitUserContentManager* manager = content();
    webkit_user_content_manager_remove_all_scripts(manager);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        context_->world().c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

void WebKitView::setMessageHandler(MessageHandler handler) {
    WebKitUserContentManager* manager = content();
    handler_ = std::move(handler);
    if (handler_ && !listening_) {
        listening_ = true;
        g_signal_connect(manager, "script-message-received::desktopStatus", G_CALLBACK(onMessage), this);
        webkit_user_content_manager_register_script_message_handler(manager, "desktopStatus",
                                                                    context_->world().c_str());
    } else if (!handler_ && listening_) {
        listening_ = false;
        webkit_user_content_manager_unregister_script_message_handler(manager, "desktopStatus",
                                                                      context_->world().c_str());
        g_signal_handlers_disconnect_by_data(manager, this);
    }
}

// The handler lives only in the desktop world, and the only scripts of that world are the adapter, which
// is injected into the top frame alone, and the evaluations of this adapter, which run in the main frame:
// no frame's own script can reach the world. So every message here comes from the main frame, and it
// comes from this view because the manager is this view's own.
void WebKitView::onMessage(WebKitUserContentManager* manager, JSCValue* value, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (!self->handler_) {
        return;
    }
    ScriptMessage message;
    message.mainFrame = true;
    message.ownView = manager == self->content();
    message.frame = self->committed_;
    g_autofree char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
    message.body = json != nullptr ? json : "";
    // The handler may end this adapter's session; it runs from a copy.
    auto handler = self->handler_;
    handler(message);
}

NavigationAction WebKitView::actionFacts(WebKitNavigationAction* action, bool newWindow) const {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    NavigationAction facts;
    facts.target = parse(webkit_uri_request_get_uri(request));
    facts.source = url();
    facts.referrer = referrerOf(request);
    facts.type = typeOf(webkit_navigation_action_get_navigation_type(action));
    const char* method = webkit_uri_request_get_http_method(request);
    facts.method = method != nullptr ? method : "GET";
    if (newWindow) {
        facts.frame = NavigationAction::Frame::newWindow;
    } else {
        // Requests that a person makes in a page (links, forms, history, reload) are taken as the main
        // frame's; everything else is how frames load and is decided again at the response.
        facts.frame = facts.type == NavigationAction::Type::other ? NavigationAction::Frame::unknown
                                                                  : NavigationAction::Frame::main;
    }
    return facts;
}

gboolean WebKitView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    Policy policy = Policy::cancel;
    if (self->delegate_ == nullptr) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        NavigationResponse facts;
        facts.url = parse(webkit_uri_response_get_uri(response));
        facts.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
        facts.displayable = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        facts.status = static_cast<int>(webkit_uri_response_get_status_code(response));
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        facts.http = headers != nullptr;
        facts.referrer = referrerOf(webkit_response_policy_decision_get_request(responseDecision));
        if (headers != nullptr) {
            const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
            facts.contentDisposition = disposition != nullptr ? disposition : "";
        }
        policy = self->delegate_->decideResponse(facts);
    } else {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        policy = self->delegate_->decideAction(
            self->actionFacts(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION));
    }
    switch (policy) {
    case Policy::allow:
        webkit_policy_decision_use(decision);
        break;
    case Policy::download:
        webkit_policy_decision_download(decision);
        break;
    case Policy::cancel:
        webkit_policy_decision_ignore(decision);
        break;
    }
    return TRUE;
}

// WebKitGTK 6.0 names the main resource only once the load has committed, and reports no bytes for it;
// its end is what tells the document from its sub-resources.
void WebKitView::watchDocument() {
    if (document_) {
        g_signal_handlers_disconnect_by_data(document_.get(), this);
        document_.reset();
    }
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_.get());
    if (resource == nullptr) {
        return;
    }
    document_ = GObjectPtr<WebKitWebResource>::retain(resource);
    g_signal_connect(resource, "finished", G_CALLBACK(onDocumentLoaded), this);
}

void WebKitView::onDocumentLoaded(WebKitWebResource*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ != nullptr) {
        self->delegate_->documentLoaded();
    }
}

void WebKitView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ == nullptr) {
        return;
    }
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        self->loadFailed_ = false;
        self->loadCommitted_ = false;
        self->delegate_->started();
        break;
    case WEBKIT_LOAD_COMMITTED:
        self->watchDocument();
        self->loadCommitted_ = true;
        self->committed_ = parse(webkit_web_view_get_uri(self->view_.get()));
        self->delegate_->committed();
        break;
    case WEBKIT_LOAD_FINISHED:
        // WebKitGTK also finishes a load that failed; only a successful one counts as finished.
        if (!self->loadFailed_) {
            self->delegate_->finished();
        }
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    }
}

gboolean WebKitView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    self->loadFailed_ = true;
    if (self->delegate_ != nullptr && error != nullptr) {
        LoadError failure{
            .kind = LoadError::classify(g_quark_to_string(error->domain), error->code),
            .failingUrl = parse(uri),
        };
        self->delegate_->failed(failure);
    }
    // The failure cover replaces WebKit's own error page.
    return TRUE;
}

gboolean WebKitView::onTlsErrors(WebKitWebView* view, char* uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (!self->context_->trust().admit(self->context_->session(), uri, certificate)) {
        return FALSE; // "load-failed" follows and shows the failure
    }
    // WebKit still finishes the refused load; the load that replaces it reports its own end.
    self->loadFailed_ = true;
    webkit_web_view_load_uri(view, uri);
    return TRUE;
}

void WebKitView::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ != nullptr) {
        self->delegate_->terminated();
    }
}

void WebKitView::onChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ != nullptr) {
        self->delegate_->changed();
    }
}

void WebKitView::onAddressChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    // Between the start and the commit of a load the address is the one asked for; otherwise a change is
    // the page's own (history.pushState, a fragment, a failed load going back to the shown page).
    if (self->loadCommitted_ || !webkit_web_view_is_loading(self->view_.get())) {
        self->committed_ = parse(webkit_web_view_get_uri(self->view_.get()));
    }
    onChanged(nullptr, nullptr, data);
}

void WebKitView::onLoadingChanged(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (webkit_web_view_is_loading(self->view_.get())) {
        self->loadCommitted_ = false;
    } else {
        self->loadCommitted_ = true;
    }
    onChanged(nullptr, nullptr, data);
}

void WebKitView::onHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                  gpointer data) {
    onChanged(nullptr, nullptr, data);
}

void WebKitView::onProgress(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ != nullptr) {
        self->delegate_->progressed(self->progress());
    }
}

GtkWidget* WebKitView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ != nullptr) {
        self->delegate_->requestedWindow(self->actionFacts(action, true));
    }
    return nullptr;
}

gboolean WebKitView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // Leaving a page is guarded by the page's own unsaved-input report, not by this question.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    if (self->delegate_ == nullptr) {
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        }
        return TRUE;
    }
    WebEngine::Dialog facts;
    facts.kind = type == WEBKIT_SCRIPT_DIALOG_CONFIRM  ? DialogKind::confirm
                 : type == WEBKIT_SCRIPT_DIALOG_PROMPT ? DialogKind::prompt
                                                       : DialogKind::alert;
    const char* message = webkit_script_dialog_get_message(dialog);
    facts.message = message != nullptr ? message : "";
    if (facts.kind == DialogKind::prompt) {
        const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
        facts.defaultText = text != nullptr ? text : "";
    }
    auto pending = std::make_shared<PendingDialog>(dialog);
    DialogKind kind = facts.kind;
    self->delegate_->dialog(facts, [pending, kind](std::optional<std::string> answer) {
        pending->answered = true;
        if (kind == DialogKind::confirm) {
            webkit_script_dialog_confirm_set_confirmed(pending->dialog, answer.has_value());
        } else if (kind == DialogKind::prompt && answer) {
            webkit_script_dialog_prompt_set_text(pending->dialog, answer->c_str());
        }
    });
    pending->closes = !pending->answered;
    return TRUE;
}

gboolean WebKitView::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    if (self->delegate_ == nullptr) {
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    FileRequest facts;
    facts.multiple = webkit_file_chooser_request_get_select_multiple(request);
    auto pending = std::make_shared<PendingFiles>(request);
    self->delegate_->chooseFiles(facts, [pending](std::optional<std::vector<std::string>> files) {
        if (!files || files->empty()) {
            return;
        }
        std::vector<const char*> paths;
        for (const auto& file : *files) {
            paths.push_back(file.c_str());
        }
        paths.push_back(nullptr);
        webkit_file_chooser_request_select_files(pending->request.get(), paths.data());
        pending->answered = true;
    });
    return TRUE;
}

// WebKit's own dialog would ask in English over the page for whoever asks; the session decides instead.
gboolean WebKitView::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    auto* self = static_cast<WebKitView*>(data);
    auto pending = std::make_shared<PendingCredential>(request);
    if (self->delegate_ == nullptr) {
        return TRUE;
    }
    CredentialRequest facts;
    facts.proxy = webkit_authentication_request_is_for_proxy(request);
    const char* host = webkit_authentication_request_get_host(request);
    facts.host = host != nullptr ? host : "";
    if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
        g_autofree char* text = webkit_security_origin_to_string(origin);
        webkit_security_origin_unref(origin);
        if (text != nullptr) {
            facts.origin = Url::parse(std::string(text) + "/");
        }
    }
    self->delegate_->authenticate(facts, [pending](std::optional<Credential> credential) {
        if (pending->answered || !credential) {
            return;
        }
        pending->answered = true;
        WebKitCredential* given =
            webkit_credential_new(credential->user.c_str(), credential->password.c_str(),
                                  WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
        webkit_authentication_request_authenticate(pending->request.get(), given);
        webkit_credential_free(given);
    });
    return TRUE;
}

void WebKitView::onFound(WebKitFindController*, guint, gpointer data) {
    static_cast<WebKitView*>(data)->answerFind(true);
}

void WebKitView::onNotFound(WebKitFindController*, gpointer data) {
    static_cast<WebKitView*>(data)->answerFind(false);
}

void WebKitView::answerFind(bool found) {
    // The answer of a search that a newer one superseded is not the newer one's.
    if (findsPending_ > 0 && --findsPending_ > 0) {
        return;
    }
    if (auto done = std::exchange(findDone_, nullptr)) {
        done(found);
    }
}

} // namespace ostrel
