/*
 * Owns one browser window and shows the dialogs, the file chooser and the share popover that
 * belong to it. An answer callback moves into a heap state that the "response" connection owns.
 * The handler marks the state answered and passes the result on; when the connection ends, its
 * destroy notify deletes the state, and Pending's destructor dismisses an answer still open. The
 * caller therefore hears back once, whether the user replies or the dialog is destroyed.
 */
#include "ui/WindowPresenter.h"

#include "ui/SharePopover.h"

#include <string>
#include <vector>

namespace ostrel {
namespace {

// A pending answer that is given exactly once: by the user, or dismissed when the dialog goes away.
template <class Answer> struct Pending {
    // The callback waiting for a result; `dismiss` calls it with the value that stands for no
    // choice, such as false or nullopt.
    Answer answer;
    std::function<void(Answer&)> dismiss;
    bool answered = false;
    ~Pending() {
        // An empty std::function is skipped, because calling it would throw out of a destructor.
        if (!answered && answer) {
            dismiss(answer);
        }
    }
};

} // namespace

// GTK itself holds the first reference to a toplevel window, so the presenter retains one of its
// own. The new group's reference belongs to the caller and is adopted.
WindowPresenter::WindowPresenter(GtkApplication* application, Size size)
    : window_(GObjectPtr<OstrelBrowserWindow>::retain(ostrel_browser_window_new(application))),
      group_(GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new())) {
    gtk_window_group_add_window(group_.get(), gtkWindow());
    gtk_window_set_default_size(gtkWindow(), size.width, size.height);
    // A size request is a lower bound in GTK, so the user cannot shrink the window below it; the
    // default size is only where it starts.
    gtk_widget_set_size_request(GTK_WIDGET(gtkWindow()), size.minimumWidth, size.minimumHeight);
}

WindowPresenter::~WindowPresenter() {
    // Detaching comes first, while the window is still whole. Destroying it then makes GTK drop
    // its reference, and the presenter's own goes afterwards with window_.
    ostrel_browser_window_detach(window());
    gtk_window_destroy(gtkWindow());
}

void WindowPresenter::attach(const std::shared_ptr<Workspace>& session, GtkWidget* page,
                             LayoutPreferences preferences) {
    ostrel_browser_window_attach(window(), session, page, std::move(preferences));
}

void WindowPresenter::present(GtkWidget* dialog) {
    // A member of the application, the dialog takes the application's own shortcuts (a new window, the
    // settings) but none of the window's, whose commands wait until it is answered.
    gtk_window_set_application(GTK_WINDOW(dialog), gtk_window_get_application(gtkWindow()));
    // GTK limits a modal dialog to its window group, so one shown here leaves windows in other
    // groups usable.
    gtk_window_group_add_window(group_.get(), GTK_WINDOW(dialog));
    gtk_window_present(GTK_WINDOW(dialog));
}

void WindowPresenter::setTitle(const std::string& title) {
    gtk_window_set_title(gtkWindow(), title.c_str());
}

void WindowPresenter::ask(const Question& question, std::function<void(bool second)> answer) {
    // The application is read only when there is no parent, so null is enough here.
    ask(gtkWindow(), nullptr, question, std::move(answer));
}

void WindowPresenter::ask(GtkWindow* parent, GtkApplication* application, const Question& question,
                          std::function<void(bool second)> answer) {
    GtkWidget* dialog = adw_message_dialog_new(parent, question.message.c_str(), question.detail.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_responses(message, "first", question.first.c_str(), "second",
                                     question.second.c_str(), nullptr);
    adw_message_dialog_set_response_appearance(message, "second", ADW_RESPONSE_DESTRUCTIVE);
    // The first choice answers both Enter and closing the dialog, so the destructive second one
    // has to be picked on purpose.
    adw_message_dialog_set_default_response(message, "first");
    adw_message_dialog_set_close_response(message, "first");
    // Dismissal gives false, the same result as the first choice. From here the signal connection
    // owns `pending`, and its destroy notify is the one place that deletes it.
    auto* pending = new Pending<std::function<void(bool)>>{std::move(answer), [](auto& a) { a(false); }};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* pending = static_cast<Pending<std::function<void(bool)>>*>(data);
            if (!pending->answered) {
                // Set before the call, because the callback may destroy the dialog, and the
                // destructor must then find the answer already given.
                pending->answered = true;
                pending->answer(g_strcmp0(response, "second") == 0);
            }
        }),
        pending,
        [](gpointer data, GClosure*) { delete static_cast<Pending<std::function<void(bool)>>*>(data); },
        GConnectFlags(0));
    // As present() does for the window's other dialogs.
    gtk_window_set_application(GTK_WINDOW(dialog),
                               parent != nullptr ? gtk_window_get_application(parent) : application);
    gtk_window_present(GTK_WINDOW(dialog));
}

void WindowPresenter::showDialog(const PageDialog& page,
                                 std::function<void(std::optional<std::string>)> answer) {
    using Answer = std::function<void(std::optional<std::string>)>;
    GtkWidget* dialog = adw_message_dialog_new(gtkWindow(), page.title.c_str(), page.text.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_response(message, "ok", "确定");
    // An alert has nothing to refuse, so closing it counts as "ok". Any other kind gets a cancel
    // response, and closing it gives nullopt.
    if (page.kind != WebEngine::DialogKind::alert) {
        adw_message_dialog_add_response(message, "cancel", "取消");
        adw_message_dialog_set_close_response(message, "cancel");
    } else {
        adw_message_dialog_set_close_response(message, "ok");
    }
    adw_message_dialog_set_default_response(message, "ok");
    if (page.block) {
        adw_message_dialog_add_response(message, "block", "阻止此页面继续弹出对话框");
    }
    GtkWidget* field = nullptr;
    if (page.kind == WebEngine::DialogKind::prompt) {
        field = gtk_entry_new();
        gtk_widget_set_size_request(field, 300, 24);
        gtk_editable_set_text(GTK_EDITABLE(field), page.defaultText.c_str());
        // Enter in the field triggers the dialog's default response, "ok", so the typed text is
        // submitted without a click.
        gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
        adw_message_dialog_set_extra_child(message, field);
    }
    struct State {
        Pending<Answer> pending;
        GtkWidget* field; // unowned: part of the dialog
        std::function<void()> block;
    };
    // The dialog outlives this call, so `page.block` is copied into the state instead of being
    // reached through the `page` reference.
    auto* state = new State{{std::move(answer), [](Answer& a) { a(std::nullopt); }}, field, page.block};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* state = static_cast<State*>(data);
            if (state->pending.answered) {
                return;
            }
            state->pending.answered = true;
            // Blocking also ends the current dialog: "block" is not "ok", so after the call the
            // answer below is nullopt.
            if (g_strcmp0(response, "block") == 0 && state->block) {
                state->block();
            }
            if (g_strcmp0(response, "ok") != 0) {
                state->pending.answer(std::nullopt);
            } else if (state->field != nullptr) {
                state->pending.answer(std::string(gtk_editable_get_text(GTK_EDITABLE(state->field))));
            } else {
                // Acceptance without a field is an empty string, which stays distinct from the
                // nullopt of a refusal. An empty prompt gives the same value.
                state->pending.answer(std::string());
            }
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
    // A page dialog leaves its window usable, so that closing it still works while a page opens dialog
    // after dialog, and goes with the window, answered as dismissed. Of the window's commands it takes
    // closing the window.
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_autoptr(GSimpleActionGroup) actions = g_simple_action_group_new();
    g_autoptr(GSimpleAction) close = g_simple_action_new("close", nullptr);
    // Connecting with the window as the object ends the connection when the window is finalized,
    // so the action cannot reach a dead one.
    g_signal_connect_object(close, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer window) {
                                gtk_window_close(GTK_WINDOW(window));
                            }),
                            gtkWindow(), GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(close));
    // Action lookup starts at the focused widget and goes up to the dialog, so `win.close` pressed
    // there finds this group and closes the browser window, not just the dialog. The dialog and
    // the group hold their own references, so the local ones may end with this function.
    gtk_widget_insert_action_group(dialog, "win", G_ACTION_GROUP(actions));
    present(dialog);
    if (field != nullptr) {
        gtk_widget_grab_focus(field);
    }
}

// The site's own sign-in by HTTP authentication: the host it goes to, a name and a password.
void WindowPresenter::askCredential(const std::string& host, WebEngine::CredentialAnswer answer) {
    using Answer = WebEngine::CredentialAnswer;
    GtkWidget* dialog = adw_message_dialog_new(gtkWindow(), "登录", nullptr);
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    // The host is passed as a printf-style argument, so a percent sign in it is shown and not read
    // as a format. This call also fills the body left null above.
    adw_message_dialog_format_body(message, "%s 要求输入用户名和密码。", host.c_str());
    adw_message_dialog_add_response(message, "cancel", "取消");
    adw_message_dialog_add_response(message, "sign-in", "登录");
    adw_message_dialog_set_response_appearance(message, "sign-in", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(message, "sign-in");
    adw_message_dialog_set_close_response(message, "cancel");
    GtkWidget* fields = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* user = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(user), "用户名");
    // The placeholder disappears once text is entered; the label gives assistive technology a
    // lasting name for the field.
    gtk_accessible_update_property(GTK_ACCESSIBLE(user), GTK_ACCESSIBLE_PROPERTY_LABEL, "用户名", -1);
    gtk_entry_set_activates_default(GTK_ENTRY(user), TRUE);
    GtkWidget* password = gtk_password_entry_new();
    gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(password), TRUE);
    // GtkPasswordEntry has no setter functions for these two, so they are set as properties.
    g_object_set(password, "placeholder-text", "密码", "activates-default", TRUE, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(password), GTK_ACCESSIBLE_PROPERTY_LABEL, "密码", -1);
    gtk_box_append(GTK_BOX(fields), user);
    gtk_box_append(GTK_BOX(fields), password);
    adw_message_dialog_set_extra_child(message, fields);
    struct State {
        Pending<Answer> pending;
        GtkWidget* user;     // unowned: part of the dialog
        GtkWidget* password; // unowned: part of the dialog
    };
    auto* state = new State{{std::move(answer), [](Answer& a) { a(std::nullopt); }}, user, password};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* state = static_cast<State*>(data);
            if (state->pending.answered) {
                return;
            }
            state->pending.answered = true;
            if (g_strcmp0(response, "sign-in") != 0) {
                // Cancelling, closing and any response other than "sign-in" give nullopt, which
                // tells a refusal apart from a sign-in with empty fields.
                state->pending.answer(std::nullopt);
                return;
            }
            state->pending.answer(
                WebEngine::Credential{gtk_editable_get_text(GTK_EDITABLE(state->user)),
                                      gtk_editable_get_text(GTK_EDITABLE(state->password))});
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
    // If the window goes first, the dialog goes with it, and deleting the state answers nullopt.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    present(dialog);
    gtk_widget_grab_focus(user);
}

void WindowPresenter::chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) {
    // The null cancel label leaves that text to the platform's default.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, gtkWindow(),
        request.directories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "选择",
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // A native dialog is no widget, and GTK does not keep it alive, so the state holds the
    // chooser's reference while the chooser's signal holds the state. This cycle lasts until the
    // response handler disconnects itself, and it is what keeps the chooser alive after this
    // function returns.
    struct State {
        Pending<WebEngine::FileAnswer> pending;
        GObjectPtr<GtkFileChooserNative> chooser;
    };
    auto* state = new State{{std::move(answer), [](WebEngine::FileAnswer& a) { a(std::nullopt); }},
                            GObjectPtr<GtkFileChooserNative>::adopt(chooser)};
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
            auto* state = static_cast<State*>(data);
            // No check for an earlier answer is needed, since the handler disconnects itself after
            // the first response. GObject keeps a running closure until it returns, so `state`
            // remains valid throughout.
            state->pending.answered = true;
            if (response != GTK_RESPONSE_ACCEPT) {
                state->pending.answer(std::nullopt);
            } else {
                std::vector<std::string> paths;
                g_autoptr(GListModel) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
                for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                    g_autoptr(GFile) file = G_FILE(g_list_model_get_item(files, i));
                    g_autofree char* path = g_file_get_path(file);
                    // A file without a local path, as on some remote locations, yields null and is
                    // left out. An accepted choice can therefore arrive as an empty list, which is
                    // not the nullopt of a cancelled one.
                    if (path != nullptr) {
                        paths.emplace_back(path);
                    }
                }
                state->pending.answer(std::move(paths));
            }
            // The chooser owns the state through the signal; dropping it ends both.
            g_signal_handlers_disconnect_by_data(native, data);
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void WindowPresenter::share(const Url&) {
    // The popover's choices act on the session's public link through the window's actions.
    GtkWidget* popover = ostrel_share_popover_new();
    // A popover needs a parent widget to be shown and points at it; the parent also holds it until
    // it is unparented.
    gtk_widget_set_parent(popover,
                          ostrel_page_area_get_share_anchor(ostrel_browser_window_get_page_area(window())));
    // Unparenting waits for an idle callback, because it can destroy the popover while GTK is
    // still closing it. Without it, each share would leave another hidden popover on the anchor.
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                         g_idle_add_once([](gpointer widget) { gtk_widget_unparent(GTK_WIDGET(widget)); },
                                         self);
                     }),
                     nullptr);
    gtk_popover_popup(GTK_POPOVER(popover));
}

} // namespace ostrel
