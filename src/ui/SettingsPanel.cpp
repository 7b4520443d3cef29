// The settings panel: about line, appearance, start page, page layout, the Skill notice, shortcuts and the
// cache.
#include <sys/utsname.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "site/Destination.h"
#include "site/Theme.h"
#include "ui/ChoiceButton.h"
#include "ui/DecorativeIcon.h"
#include "ui/Ostrel.h"
#include "ui/PanelBodies.h"
#include "ui/Shortcuts.h"
#include "ui/Symbols.h"

namespace ostrel {
namespace {

// Both texts are borrowed and must be null-terminated; segmented copies the value onto its button.
struct Option {
    const char* label;
    const char* value;
};

GtkWidget* secondaryLabel(const std::string& text) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_add_css_class(label, "panel-callout");
    gtk_widget_add_css_class(label, "dim-label");
    return label;
}

GtkWidget* sectionHead(const char* text, const char* symbol) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    std::string icon(Symbols::icon(symbol));
    gtk_box_append(GTK_BOX(row), newDecorativeIcon(icon.c_str()));
    // Marked as a heading for assistive technology.
    GtkWidget* label = GTK_WIDGET(
        g_object_new(GTK_TYPE_LABEL, "label", text, "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
    gtk_widget_add_css_class(label, "heading");
    gtk_box_append(GTK_BOX(row), label);
    // The heading role alone carries no rank; level 2 supplies it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_PROPERTY_LEVEL, 2, -1);
    return row;
}

// A labelled row: the title, a flexible space and the control.
GtkWidget* pickerRow(const char* title, GtkWidget* control) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* label = gtk_label_new(title);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(row), label);
    gtk_box_append(GTK_BOX(row), control);
    // The visible title is a separate label, so the control gets the same text as its accessible
    // name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    return row;
}

// Linked toggle buttons, one per option; the one whose value is current is active, and choosing one
// writes its value at once.
GtkWidget* segmented(std::vector<Option> options, std::function<std::string()> current,
                     std::function<void(std::string)> choose,
                     const std::function<Subscription(std::function<void()>)>& observe) {
    GtkWidget* box =
        GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO_GROUP, nullptr));
    gtk_widget_add_css_class(box, "linked");
    // Shared by the closure below and the loop that connects signals. The pointers are unowned:
    // the box owns the buttons, and the subscription running the closure is tied to the box.
    auto buttons = std::make_shared<std::vector<GtkWidget*>>();
    GtkWidget* first = nullptr;
    for (const Option& option : options) {
        GtkWidget* button = newChoiceButton(option.label);
        // Joining each later button to the first one's group makes them exclusive: activating one
        // releases the other.
        if (first != nullptr) {
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), GTK_TOGGLE_BUTTON(first));
        } else {
            first = button;
        }
        // The button owns a copy of its value, freed with the button, so the handlers can read it
        // after the options vector is gone.
        g_object_set_data_full(G_OBJECT(button), "value", g_strdup(option.value), g_free);
        gtk_box_append(GTK_BOX(box), button);
        buttons->push_back(button);
    }
    // Brings the buttons in line with the stored value. A value that matches no option leaves the
    // active button as it was; the checked look is refreshed on every button either way.
    auto show = [buttons, current] {
        std::string value = current ? current() : std::string();
        for (GtkWidget* button : *buttons) {
            auto* mine = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "value"));
            if (value == mine && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
            }
            showChecked(GTK_TOGGLE_BUTTON(button));
        }
    };
    // Runs before the signals are connected, so setting the initial choice cannot reach the
    // writer.
    show();
    struct Choice {
        std::function<std::string()> current;
        std::function<void(std::string)> choose;
    };
    // Each button's handler owns its own Choice, deleted by the destroy notify when the handler
    // goes away.
    for (GtkWidget* button : *buttons) {
        // One click in a group fires this twice, once for the button released and once for the one
        // activated. Going from light to dark, the light button only refreshes its look, and the
        // dark one also writes its value.
        g_signal_connect_data(
            button, "toggled", G_CALLBACK(+[](GtkToggleButton* button, gpointer data) {
                showChecked(button);
                auto& choice = *static_cast<Choice*>(data);
                std::string value = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "value"));
                // Showing a value assigned elsewhere does not write it again.
                if (gtk_toggle_button_get_active(button) && choice.choose &&
                    (!choice.current || choice.current() != value)) {
                    choice.choose(value);
                }
            }),
            new Choice{current, choose}, [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); },
            GConnectFlags(0));
    }
    // The subscription ends when the box is disposed, so the closure cannot run on buttons that
    // are gone.
    if (observe) {
        keepUntilDisposed(box, observe(show));
    }
    return box;
}

// The start page: 奥屿首页 and the main sections, each standing for its path.
GtkWidget* startPagePicker(const PanelServices& services) {
    // Paths and labels are filled side by side with home at index 0, so the selected position in
    // the drop-down is also the index of the path to store.
    std::vector<std::string> paths{std::string(Destination::home.path)};
    std::vector<std::string> labels{std::string(Destination::home.label)};
    for (const Destination& d : Destination::main) {
        paths.emplace_back(d.path);
        labels.emplace_back(d.label);
    }
    // These pointers borrow from labels, so they are collected only once that vector has stopped
    // growing. The list ends with a null, and the drop-down makes its own copies of the strings.
    std::vector<const char*> strings;
    for (const auto& label : labels) {
        strings.push_back(label.c_str());
    }
    strings.push_back(nullptr);
    GtkWidget* dropDown = gtk_drop_down_new_from_strings(strings.data());
    auto current = services.startPage;
    // Selects the row whose path is stored; a stored path that is not in the list leaves the
    // selection alone. It captures the paths by value because it outlives this function.
    auto show = [dropDown, paths, current] {
        std::string path = current ? current() : std::string();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == path && gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown)) != i) {
                gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), static_cast<guint>(i));
            }
        }
    };
    show();
    struct Choice {
        std::vector<std::string> paths;
        std::function<std::string()> current;
        std::function<void(std::string)> choose;
    };
    // Owned by the signal connection, which deletes it when the handler is removed.
    auto* choice = new Choice{paths, services.startPage, services.setStartPage};
    g_signal_connect_data(
        dropDown, "notify::selected", G_CALLBACK(+[](GtkDropDown* dropDown, GParamSpec*, gpointer data) {
            auto& choice = *static_cast<Choice*>(data);
            guint selected = gtk_drop_down_get_selected(dropDown);
            // With nothing selected GTK reports the largest guint, which this bounds check also
            // turns away before the path is indexed.
            if (selected >= choice.paths.size() || !choice.choose) {
                return;
            }
            // Stops an echo: when the closure above selects a row for a value stored elsewhere,
            // this handler fires too, finds the stored path already equal and writes nothing.
            if (!choice.current || choice.current() != choice.paths[selected]) {
                choice.choose(choice.paths[selected]);
            }
        }),
        choice, [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
    if (services.observePreferences) {
        keepUntilDisposed(dropDown, services.observePreferences(show));
    }
    return dropDown;
}

// The switch of the start's notice about newer Skill versions, following the stored value.
GtkWidget* skillNoticeSwitch(const PanelServices& services) {
    GtkWidget* toggle = gtk_switch_new();
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    auto current = services.skillNotices;
    auto show = [toggle, current] {
        // Without a getter the switch shows on.
        const bool on = !current || current();
        if (gtk_switch_get_active(GTK_SWITCH(toggle)) != on) {
            gtk_switch_set_active(GTK_SWITCH(toggle), on);
        }
    };
    show();
    struct Choice {
        std::function<bool()> current;
        std::function<void(bool)> choose;
    };
    // The signal fires for a click and for a change made by the closure above alike, so the
    // handler has to tell them apart by comparing with the stored value.
    g_signal_connect_data(
        toggle, "notify::active", G_CALLBACK(+[](GtkSwitch* toggle, GParamSpec*, gpointer data) {
            auto& choice = *static_cast<Choice*>(data);
            const bool on = gtk_switch_get_active(toggle);
            // Showing a value assigned elsewhere does not write it again.
            if (choice.choose && (!choice.current || choice.current() != on)) {
                choice.choose(on);
            }
        }),
        new Choice{services.skillNotices, services.setSkillNotices},
        [](gpointer data, GClosure*) { delete static_cast<Choice*>(data); }, GConnectFlags(0));
    // The observer fires for any preference, not just this one; the closure compares first, so
    // unrelated changes leave the switch untouched.
    if (services.observePreferences) {
        keepUntilDisposed(toggle, services.observePreferences(show));
    }
    return toggle;
}

// Shows the busy text, starts the clearing and returns; the result arrives later through the
// callback. Everything it needs hangs on the button as object data, put there by cacheRow.
void onCacheClicked(GtkButton* button, gpointer) {
    auto* status = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "status"));
    auto* clear = static_cast<std::function<void(std::function<void()>)>*>(
        g_object_get_data(G_OBJECT(button), "clear"));
    gtk_label_set_text(GTK_LABEL(status), "清理中…");
    // Prevents a second clearing from being started while one is running; the callback makes the
    // button usable again.
    gtk_widget_set_sensitive(GTK_WIDGET(button), FALSE);
    if (clear == nullptr || !*clear) {
        return;
    }
    // The card may close before the store answers: the button is held weakly.
    GWeakRef* weak = g_new0(GWeakRef, 1);
    // The weak reference lives on the heap because GLib tracks it by address and it must outlast
    // this function. The callback frees it, so the callback has to run exactly once: a second run
    // would touch freed memory, and no run would leak it.
    g_weak_ref_init(weak, button);
    (*clear)([weak] {
        // Yields a strong reference, or null once the button is gone. It keeps the button alive
        // during the update and is released below; the cleanup after the block runs in both cases.
        if (auto* button = static_cast<GtkWidget*>(g_weak_ref_get(weak))) {
            auto* status = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "status"));
            gtk_label_set_text(GTK_LABEL(status), "已清理");
            gtk_widget_set_sensitive(button, TRUE);
            g_object_unref(button);
        }
        g_weak_ref_clear(weak);
        g_free(weak);
    });
}

GtkWidget* cacheRow(const PanelServices& services) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* button = gtk_button_new_with_label("清理网页缓存");
    gtk_widget_set_name(button, "clear-cache");
    GtkWidget* status = secondaryLabel("保留登录和草稿");
    gtk_widget_set_name(status, "cache-status");
    gtk_widget_set_hexpand(status, TRUE);
    // Borrowed, without a reference: the label and the button sit in the same row.
    g_object_set_data(G_OBJECT(button), "status", status);
    // A heap copy of the function, deleted with the button, so the services struct need not
    // outlive this call.
    g_object_set_data_full(
        G_OBJECT(button), "clear", new std::function<void(std::function<void()>)>(services.clearCaches),
        [](gpointer data) { delete static_cast<std::function<void(std::function<void()>)>*>(data); });
    g_signal_connect(button, "clicked", G_CALLBACK(onCacheClicked), nullptr);
    GtkWidget* feedback = gtk_button_new_with_label("意见反馈");
    gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(feedback), "win.go('/community/feedback')");
    gtk_box_append(GTK_BOX(row), button);
    gtk_box_append(GTK_BOX(row), status);
    gtk_box_append(GTK_BOX(row), feedback);
    return row;
}

// The key names come from Shortcuts by action name, so this line follows whatever is bound there.
std::string shortcutLine() {
    // Ideographic spaces between the three.
    return Shortcuts::text("win.panel('palette')") + " 全站搜索与前往　" + Shortcuts::text("win.find") +
           " 页内查找　" + Shortcuts::text("win.toggle-sidebar") + " 侧栏";
}

} // namespace

// Joins the distribution's display name and the machine type. PRETTY_NAME="Debian GNU/Linux 12
// (bookworm)" on x86_64 gives Debian GNU/Linux 12 (bookworm) · x86_64, with its spaces made
// no-break. Each source may fail on its own: the name falls back to Linux, and the machine part is
// left out.
std::string systemDescription() {
    std::string name = "Linux";
    std::ifstream release("/etc/os-release");
    // The copy under /etc takes precedence over the one under /usr/lib. If neither opens, the loop
    // below reads nothing and the default name stands.
    if (!release) {
        release.open("/usr/lib/os-release");
    }
    for (std::string line; std::getline(release, line);) {
        if (line.starts_with("PRETTY_NAME=")) {
            // 12 is the length of PRETTY_NAME= including the equals sign.
            std::string value = line.substr(12);
            // Strips one pair of matching quotes. The size check keeps a lone quote from counting
            // as both ends, which would make the length passed to substr wrap around.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            // An empty name keeps the default; the search ends at the first matching line either
            // way.
            if (!value.empty()) {
                name = value;
            }
            break;
        }
    }
    struct utsname machine {};
    if (uname(&machine) == 0 && machine.machine[0] != '\0') {
        name += " · ";
        name += machine.machine;
    }
    // No-break spaces: a line too long for the card breaks before the window's zoom, never inside the name
    // of the system ("… (bookworm)" above "· x86_64").
    std::string joined;
    // Going byte by byte is sound in UTF-8: the space byte never occurs inside a longer character,
    // so the dot and any accented letters pass through unchanged.
    for (char c : name) {
        joined += c == ' ' ? std::string("\u00a0") : std::string(1, c);
    }
    return joined;
}

// Rounds instead of truncating: 0.29 * 100 is slightly below 29 in floating point and would
// otherwise show as 28%. The plain spaces after the dot are where the line may break.
std::string zoomLine(const std::string& system, double zoom) {
    // The dot stays with the system's name when the zoom goes to the next line.
    return system + "\u00a0\u00a0·  本窗口缩放 " +
           std::to_string(static_cast<long>(std::lround(zoom * 100))) + "%";
}

// Builds the column from top to bottom and returns it inside a scroller. The session is used only
// to subscribe to the zoom; no widget here keeps it. The pickers copy the functions they need out
// of the services.
GtkWidget* newSettingsPanel(const std::shared_ptr<Workspace>& session, const PanelServices& services) {
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 15);
    gtk_widget_set_margin_bottom(column, 6);

    GtkWidget* about = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_append(GTK_BOX(about), newLogo(42));
    GtkWidget* aboutText = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_valign(aboutText, GTK_ALIGN_CENTER);
    GtkWidget* product = gtk_label_new("维莫奥屿");
    gtk_label_set_xalign(GTK_LABEL(product), 0);
    gtk_widget_add_css_class(product, "heading");
    gtk_box_append(GTK_BOX(aboutText), product);
    // Created without text; the zoom watcher below writes the line.
    GtkWidget* zoom = secondaryLabel("");
    gtk_widget_set_name(zoom, "zoom-line");
    gtk_widget_add_css_class(zoom, "numeric");
    gtk_box_append(GTK_BOX(aboutText), zoom);
    gtk_box_append(GTK_BOX(about), aboutText);
    gtk_box_append(GTK_BOX(column), about);
    // Read once and captured, so a zoom change only formats text and does not open the release
    // file again.
    std::string system = systemDescription();
    // The watcher holds a bare pointer to the label, so its subscription is tied to the label's
    // disposal.
    keepUntilDisposed(zoom, session->chromeState().zoom.watch([zoom, system](double value) {
        gtk_label_set_text(GTK_LABEL(zoom), zoomLine(system, value).c_str());
    }));

    gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(column), sectionHead("显示与启动", "macwindow"));
    // The values are the theme's own stored spellings, passed as bare pointers; they must be
    // null-terminated because segmented reads them as C strings.
    GtkWidget* theme = segmented({{"跟随系统", spelling(Theme::system).data()},
                                  {"浅色", spelling(Theme::light).data()},
                                  {"深色", spelling(Theme::dark).data()}},
                                 services.theme, services.setTheme, services.observePreferences);
    gtk_widget_set_name(theme, "theme-picker");
    gtk_box_append(GTK_BOX(column), pickerRow("外观", theme));
    GtkWidget* start = startPagePicker(services);
    gtk_widget_set_name(start, "start-page-picker");
    gtk_box_append(GTK_BOX(column), pickerRow("打开新窗口时前往", start));
    // Each value goes to setDensity exactly as written here and is compared with the stored one as
    // text, so changing a spelling would orphan what users have already saved.
    GtkWidget* density = segmented({{"舒展", "normal"}, {"紧凑", "compact"}, {"网站原版", ""}},
                                   services.density, services.setDensity, services.observePreferences);
    gtk_widget_set_name(density, "density-picker");
    gtk_box_append(GTK_BOX(column), pickerRow("网页布局", density));
    // The key in this hint is looked up like those in shortcutLine, so the two cannot disagree.
    gtk_box_append(GTK_BOX(column), secondaryLabel("紧凑模式会收起发现页摘要、缩短管理台行距。管理台中按 " +
                                                   Shortcuts::text("win.toggle-sidebar") +
                                                   " 可临时展开奥屿侧栏。网站原版恢复原有导航和排版。"));

    GtkWidget* notices = skillNoticeSwitch(services);
    gtk_widget_set_name(notices, "skill-notice-switch");
    gtk_box_append(GTK_BOX(column), pickerRow("Skill 有新版本时通知", notices));
    gtk_box_append(GTK_BOX(column), secondaryLabel("启动时查看已安装的 Skill，每天最多一次。"));

    gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(column), sectionHead("常用操作", "command"));
    gtk_box_append(GTK_BOX(column), secondaryLabel(shortcutLine()));
    gtk_box_append(GTK_BOX(column), cacheRow(services));
    gtk_box_append(GTK_BOX(column),
                   secondaryLabel("应用与浏览器分别登录。登录后，多个窗口共用此应用的站点会话。"));

    // Never scrolls sideways, so the wrapping labels fit themselves to the card. The height
    // follows the content up to 425: a column of 380 shows whole, while one of 600 is cut to 425
    // and scrolls.
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroll), 425);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), column);
    return scroll;
}

} // namespace ostrel
