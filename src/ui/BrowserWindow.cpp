#include "ui/BrowserWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "site/Destination.h"

namespace ostrel {
namespace {

constexpr const char* css = R"CSS(
.ostrel-page { border-radius: 17px; border: 1px solid alpha(currentColor, 0.075); }
.ostrel-cover { background-color: @view_bg_color; }
.ostrel-logo { min-width: 68px; min-height: 68px; border-radius: 34px; font-size: 24px; font-weight: 700;
  color: white; background-image: linear-gradient(135deg, #4fa7ff, #5b5bf0, #9b6cff); }
.ostrel-failure { font-size: 15px; font-weight: 500; }
.ostrel-notice { font-size: 13px; font-weight: 500; padding: 10px 18px; border-radius: 999px; }
.ostrel-find { padding: 5px; border-radius: 999px; }
.ostrel-progress trough, .ostrel-progress progress { min-height: 2px; }
.ostrel-progress progress { background-image: linear-gradient(90deg, #4fa7ff, #5b5bf0, #9b6cff); }
)CSS";

void installStyle(GdkDisplay* display) {
    static GdkDisplay* styled = nullptr;
    if (display == nullptr || display == styled) {
        return;
    }
    styled = display;
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A pending answer that is given exactly once: by the user, or dismissed when the dialog goes away.
template <class Answer> struct Pending {
    Answer answer;
    std::function<void(Answer&)> dismiss;
    bool answered = false;
    ~Pending() {
        if (!answered && answer) {
            dismiss(answer);
        }
    }
};

GtkWidget* iconButton(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "circular");
    return button;
}

} // namespace

BrowserWindow::BrowserWindow(GtkApplication* application, GtkWidget* page, Size size) {
    window_ = GObjectPtr<GtkWidget>::retain(adw_application_window_new(application));
    installStyle(gtk_widget_get_display(window_.get()));
    gtk_window_set_title(gtkWindow(), "维莫奥屿");
    gtk_window_set_default_size(gtkWindow(), size.width, size.height);
    gtk_widget_set_size_request(window_.get(), size.minimumWidth, size.minimumHeight);
    build(page);
    setupCallbacks();
}

BrowserWindow::~BrowserWindow() {
    subscription_.reset();
    // The page belongs to the session; it leaves the tree before the window goes.
    if (page_ != nullptr && gtk_widget_get_parent(page_) != nullptr) {
        gtk_widget_unparent(page_);
    }
    gtk_window_destroy(gtkWindow());
}

void BrowserWindow::build(GtkWidget* page) {
    page_ = page;
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    header_ = adw_header_bar_new();
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), gtk_label_new(nullptr));
    gtk_widget_add_css_class(header_, "flat");
    gtk_box_append(GTK_BOX(column), header_);

    GtkWidget* area = gtk_overlay_new();
    gtk_widget_set_vexpand(area, TRUE);
    gtk_widget_set_margin_start(area, 8);
    gtk_widget_set_margin_end(area, 8);
    gtk_widget_set_margin_bottom(area, 8);
    gtk_widget_set_overflow(area, GTK_OVERFLOW_HIDDEN);
    gtk_widget_add_css_class(area, "ostrel-page");
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(area), page);

    cover_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_add_css_class(cover_, "ostrel-cover");
    gtk_widget_set_valign(cover_, GTK_ALIGN_FILL);
    GtkWidget* centre = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_widget_set_valign(centre, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(centre, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(centre, TRUE);
    GtkWidget* logo = gtk_label_new("屿");
    gtk_widget_add_css_class(logo, "ostrel-logo");
    gtk_widget_set_halign(logo, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(centre), logo);
    spinner_ = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner_));
    gtk_accessible_update_property(GTK_ACCESSIBLE(spinner_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "正在连接维莫奥屿", -1);
    gtk_box_append(GTK_BOX(centre), spinner_);
    failureBox_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    failureLabel_ = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(failureLabel_), TRUE);
    gtk_label_set_justify(GTK_LABEL(failureLabel_), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(failureLabel_, "ostrel-failure");
    gtk_box_append(GTK_BOX(failureBox_), failureLabel_);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    GtkWidget* discover = gtk_button_new_with_label("回到发现");
    GtkWidget* retry = gtk_button_new_with_label("重新载入");
    gtk_widget_set_name(retry, "retry");
    gtk_widget_add_css_class(discover, "pill");
    gtk_widget_add_css_class(retry, "pill");
    gtk_widget_add_css_class(retry, "suggested-action");
    g_signal_connect(discover, "clicked", G_CALLBACK(onDiscover), this);
    g_signal_connect(retry, "clicked", G_CALLBACK(onRetry), this);
    gtk_box_append(GTK_BOX(buttons), discover);
    gtk_box_append(GTK_BOX(buttons), retry);
    gtk_box_append(GTK_BOX(failureBox_), buttons);
    gtk_box_append(GTK_BOX(centre), failureBox_);
    gtk_box_append(GTK_BOX(cover_), centre);
    gtk_overlay_add_overlay(GTK_OVERLAY(area), cover_);

    progress_ = gtk_progress_bar_new();
    gtk_widget_add_css_class(progress_, "ostrel-progress");
    gtk_widget_set_valign(progress_, GTK_ALIGN_START);
    gtk_widget_set_can_target(progress_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(area), progress_);

    findBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_widget_add_css_class(findBar_, "ostrel-find");
    gtk_widget_add_css_class(findBar_, "osd");
    gtk_widget_set_halign(findBar_, GTK_ALIGN_END);
    gtk_widget_set_valign(findBar_, GTK_ALIGN_START);
    gtk_widget_set_margin_top(findBar_, 12);
    gtk_widget_set_margin_end(findBar_, 12);
    findEntry_ = gtk_search_entry_new();
    g_object_set(findEntry_, "placeholder-text", "在当前页查找", nullptr);
    gtk_widget_set_size_request(findEntry_, 145, -1);
    gtk_box_append(GTK_BOX(findBar_), findEntry_);
    noMatch_ = gtk_label_new("无结果");
    gtk_widget_add_css_class(noMatch_, "caption");
    gtk_widget_add_css_class(noMatch_, "dim-label");
    gtk_accessible_update_property(GTK_ACCESSIBLE(noMatch_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "没有找到匹配内容", -1);
    gtk_box_append(GTK_BOX(findBar_), noMatch_);
    previous_ = iconButton("go-up-symbolic", "上一个  ⇧⌘G");
    next_ = iconButton("go-down-symbolic", "下一个  ⌘G");
    GtkWidget* end = iconButton("window-close-symbolic", "结束查找  Esc");
    g_signal_connect(previous_, "clicked", G_CALLBACK(onPreviousMatch), this);
    g_signal_connect(next_, "clicked", G_CALLBACK(onNextMatch), this);
    g_signal_connect(end, "clicked", G_CALLBACK(onEndFind), this);
    gtk_box_append(GTK_BOX(findBar_), previous_);
    gtk_box_append(GTK_BOX(findBar_), next_);
    gtk_box_append(GTK_BOX(findBar_), end);
    gtk_overlay_add_overlay(GTK_OVERLAY(area), findBar_);

    notice_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(notice_, "ostrel-notice");
    gtk_widget_add_css_class(notice_, "osd");
    gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(notice_, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(notice_, 20);
    gtk_widget_set_can_target(notice_, FALSE);
    noticeLabel_ = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(noticeLabel_), TRUE);
    gtk_label_set_lines(GTK_LABEL(noticeLabel_), 2);
    gtk_label_set_ellipsize(GTK_LABEL(noticeLabel_), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(notice_), noticeLabel_);
    gtk_overlay_add_overlay(GTK_OVERLAY(area), notice_);

    // The share popover points 42 points below the top edge and 110 from the right.
    shareAnchor_ = gtk_label_new(nullptr);
    gtk_widget_set_size_request(shareAnchor_, 20, 1);
    gtk_widget_set_halign(shareAnchor_, GTK_ALIGN_END);
    gtk_widget_set_valign(shareAnchor_, GTK_ALIGN_START);
    gtk_widget_set_margin_end(shareAnchor_, 110 - 8);
    // The header bar above the page takes most of the 42 points.
    gtk_widget_set_can_target(shareAnchor_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(area), shareAnchor_);

    gtk_box_append(GTK_BOX(column), area);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_.get()), column);
}

void BrowserWindow::setupCallbacks() {
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), this);
    gtk_widget_add_controller(window_.get(), keys);
    g_signal_connect(findEntry_, "search-changed", G_CALLBACK(onSearchChanged), this);
    g_signal_connect(findEntry_, "activate", G_CALLBACK(onSearchActivate), this);
    g_signal_connect(findEntry_, "next-match", G_CALLBACK(onNextMatch), this);
    g_signal_connect(findEntry_, "previous-match", G_CALLBACK(onPreviousMatch), this);
}

void BrowserWindow::attach(const std::shared_ptr<Workspace>& session) {
    session_ = session;
    subscription_ = session->subscribe([this](Workspace::Property property) { redraw(property); });
    redrawCover();
    redrawFind();
    redraw(Workspace::Property::notice);
    redraw(Workspace::Property::loading);
}

void BrowserWindow::redraw(Workspace::Property property) {
    auto session = session_.lock();
    if (!session) {
        return;
    }
    switch (property) {
    case Workspace::Property::ready:
    case Workspace::Property::failure:
    case Workspace::Property::panel:
        redrawCover();
        [[fallthrough]];
    case Workspace::Property::loading:
    case Workspace::Property::progress:
        gtk_widget_set_visible(progress_, session->loading() && !session->failure());
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), std::max(session->progress(), 0.035));
        break;
    case Workspace::Property::notice:
        gtk_widget_set_visible(notice_, session->notice().has_value());
        gtk_label_set_text(GTK_LABEL(noticeLabel_), session->notice().value_or("").c_str());
        break;
    case Workspace::Property::finding:
    case Workspace::Property::searchText:
    case Workspace::Property::noMatch:
        redrawFind();
        break;
    default:
        break;
    }
}

void BrowserWindow::redrawCover() {
    auto session = session_.lock();
    if (!session) {
        return;
    }
    bool failed = session->failure().has_value();
    gtk_widget_set_visible(cover_, !session->ready() || failed);
    gtk_widget_set_visible(spinner_, !failed);
    gtk_widget_set_visible(failureBox_, failed);
    gtk_label_set_text(GTK_LABEL(failureLabel_), session->failure().value_or("").c_str());
    // The page stays underneath, inert, while the cover or a panel is over it.
    bool inert = failed || session->panel().has_value();
    gtk_widget_set_can_target(page_, !inert);
    gtk_widget_set_can_focus(page_, !inert);
}

void BrowserWindow::redrawFind() {
    auto session = session_.lock();
    if (!session) {
        return;
    }
    bool wasVisible = gtk_widget_get_visible(findBar_);
    gtk_widget_set_visible(findBar_, session->finding());
    gtk_widget_set_visible(noMatch_, session->noMatch());
    bool empty = session->searchText().empty();
    gtk_widget_set_sensitive(previous_, !empty);
    gtk_widget_set_sensitive(next_, !empty);
    if (gtk_editable_get_text(GTK_EDITABLE(findEntry_)) != session->searchText()) {
        syncingFind_ = true;
        gtk_editable_set_text(GTK_EDITABLE(findEntry_), session->searchText().c_str());
        syncingFind_ = false;
    }
    if (session->finding() && !wasVisible) {
        gtk_widget_grab_focus(findEntry_);
    }
}

gboolean BrowserWindow::onKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
    if (keyval != GDK_KEY_Escape) {
        return FALSE;
    }
    auto session = static_cast<BrowserWindow*>(data)->session_.lock();
    return session && session->escape();
}

void BrowserWindow::onRetry(GtkButton*, gpointer data) {
    if (auto session = static_cast<BrowserWindow*>(data)->session_.lock()) {
        session->reload();
    }
}

void BrowserWindow::onDiscover(GtkButton*, gpointer data) {
    if (auto session = static_cast<BrowserWindow*>(data)->session_.lock()) {
        session->go(std::string(Destination::discover.path));
    }
}

void BrowserWindow::onSearchChanged(GtkSearchEntry* entry, gpointer data) {
    auto* self = static_cast<BrowserWindow*>(data);
    auto session = self->session_.lock();
    if (!session || self->syncingFind_) {
        return;
    }
    session->setSearchText(gtk_editable_get_text(GTK_EDITABLE(entry)));
}

void BrowserWindow::onSearchActivate(GtkSearchEntry*, gpointer data) {
    onNextMatch(nullptr, data);
}

void BrowserWindow::onNextMatch(GtkWidget*, gpointer data) {
    if (auto session = static_cast<BrowserWindow*>(data)->session_.lock()) {
        session->find(false);
    }
}

void BrowserWindow::onPreviousMatch(GtkWidget*, gpointer data) {
    if (auto session = static_cast<BrowserWindow*>(data)->session_.lock()) {
        session->find(true);
    }
}

void BrowserWindow::onEndFind(GtkWidget*, gpointer data) {
    if (auto session = static_cast<BrowserWindow*>(data)->session_.lock()) {
        session->endFind();
    }
}

void BrowserWindow::setTitle(const std::string& title) {
    gtk_window_set_title(gtkWindow(), title.c_str());
}

void BrowserWindow::ask(const Question& question, std::function<void(bool second)> answer) {
    GtkWidget* dialog =
        adw_message_dialog_new(gtkWindow(), question.message.c_str(), question.detail.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_responses(message, "first", question.first.c_str(), "second",
                                     question.second.c_str(), nullptr);
    adw_message_dialog_set_response_appearance(message, "second", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(message, "first");
    adw_message_dialog_set_close_response(message, "first");
    auto* pending = new Pending<std::function<void(bool)>>{std::move(answer), [](auto& a) { a(false); }};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* pending = static_cast<Pending<std::function<void(bool)>>*>(data);
            if (!pending->answered) {
                pending->answered = true;
                pending->answer(g_strcmp0(response, "second") == 0);
            }
        }),
        pending,
        [](gpointer data, GClosure*) { delete static_cast<Pending<std::function<void(bool)>>*>(data); },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void BrowserWindow::showDialog(const PageDialog& page,
                               std::function<void(std::optional<std::string>)> answer) {
    using Answer = std::function<void(std::optional<std::string>)>;
    GtkWidget* dialog = adw_message_dialog_new(gtkWindow(), page.title.c_str(), page.text.c_str());
    auto* message = ADW_MESSAGE_DIALOG(dialog);
    adw_message_dialog_add_response(message, "ok", "确定");
    if (page.kind != WebEngine::DialogKind::alert) {
        adw_message_dialog_add_response(message, "cancel", "取消");
        adw_message_dialog_set_close_response(message, "cancel");
    } else {
        adw_message_dialog_set_close_response(message, "ok");
    }
    adw_message_dialog_set_default_response(message, "ok");
    GtkWidget* field = nullptr;
    if (page.kind == WebEngine::DialogKind::prompt) {
        field = gtk_entry_new();
        gtk_widget_set_size_request(field, 300, 24);
        gtk_editable_set_text(GTK_EDITABLE(field), page.defaultText.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
        adw_message_dialog_set_extra_child(message, field);
    }
    struct State {
        Pending<Answer> pending;
        GtkWidget* field; // unowned: part of the dialog
    };
    auto* state = new State{{std::move(answer), [](Answer& a) { a(std::nullopt); }}, field};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
            auto* state = static_cast<State*>(data);
            if (state->pending.answered) {
                return;
            }
            state->pending.answered = true;
            if (g_strcmp0(response, "ok") != 0) {
                state->pending.answer(std::nullopt);
            } else if (state->field != nullptr) {
                state->pending.answer(std::string(gtk_editable_get_text(GTK_EDITABLE(state->field))));
            } else {
                state->pending.answer(std::string());
            }
        }),
        state, [](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    if (field != nullptr) {
        gtk_widget_grab_focus(field);
    }
}

void BrowserWindow::chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, gtkWindow(),
        request.directories ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "选择",
        nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    struct State {
        Pending<WebEngine::FileAnswer> pending;
        GObjectPtr<GtkFileChooserNative> chooser;
    };
    auto* state = new State{{std::move(answer), [](WebEngine::FileAnswer& a) { a(std::nullopt); }},
                            GObjectPtr<GtkFileChooserNative>::adopt(chooser)};
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
            auto* state = static_cast<State*>(data);
            state->pending.answered = true;
            if (response != GTK_RESPONSE_ACCEPT) {
                state->pending.answer(std::nullopt);
            } else {
                std::vector<std::string> paths;
                g_autoptr(GListModel) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(native));
                for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                    g_autoptr(GFile) file = G_FILE(g_list_model_get_item(files, i));
                    g_autofree char* path = g_file_get_path(file);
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

void BrowserWindow::share(const Url& link) {
    GtkWidget* popover = gtk_popover_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    struct Choice {
        const char* label;
        int kind;
    };
    for (Choice choice : {Choice{"拷贝链接", 0}, Choice{"在浏览器中打开", 1}, Choice{"通过邮件发送", 2}}) {
        GtkWidget* button = gtk_button_new_with_label(choice.label);
        gtk_widget_add_css_class(button, "flat");
        struct Action {
            BrowserWindow* window; // unowned: the popover lives inside the window
            std::string link;
            int kind;
            GtkWidget* popover;
        };
        auto* action = new Action{this, link.str(), choice.kind, popover};
        g_signal_connect_data(
            button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                auto* action = static_cast<Action*>(data);
                BrowserWindow* window = action->window;
                if (action->kind == 0 && window->copyText) {
                    window->copyText(action->link);
                } else if (action->kind == 1 && window->openExternally) {
                    window->openExternally(*Url::parse(action->link));
                } else if (action->kind == 2 && window->openExternally) {
                    g_autofree char* body = g_uri_escape_string(action->link.c_str(), nullptr, FALSE);
                    if (auto mail = Url::parse(std::string("mailto:?body=") + body)) {
                        window->openExternally(*mail);
                    }
                }
                gtk_popover_popdown(GTK_POPOVER(action->popover));
            }),
            action, [](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags(0));
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), box);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_widget_set_parent(popover, shareAnchor_);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                         g_idle_add_once([](gpointer widget) { gtk_widget_unparent(GTK_WIDGET(widget)); },
                                         self);
                     }),
                     nullptr);
    gtk_popover_popup(GTK_POPOVER(popover));
}

} // namespace ostrel
