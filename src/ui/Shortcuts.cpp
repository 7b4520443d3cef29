/*
 * Copies the keyed rows of the action table into a list of bindings on first use and answers every
 * lookup from that list. The display text, the tooltips and the accelerators given to the
 * application therefore agree. Lookups match the detailed action name exactly, target included,
 * and an unknown name gives an empty result.
 */
#include "ui/Shortcuts.h"

#include "session/Action.h"

namespace ostrel::Shortcuts {
namespace {

// The keys of every action that has any, from the action table.
std::vector<Binding> makeTable() {
    std::vector<Binding> rows;
    for (const Action& action : Action::all()) {
        if (!action.accelerators.empty()) {
            rows.push_back({action.name, action.accelerators});
        }
    }
    return rows;
}

const std::vector<Binding>& table() {
    // Built on the first call and kept until the program ends, so the spans handed out by all()
    // and accelerators() stay valid.
    static const std::vector<Binding> rows = makeTable();
    return rows;
}

std::string keyText(guint key) {
    if (key == GDK_KEY_Left || key == GDK_KEY_Right) {
        return gdk_keyval_name(key);
    }
    // A letter shows in upper case: g becomes "G". Space is not above ' ', and a function key has
    // no character, so both fall through to their key names, such as "space" and "F5".
    gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
    if (character > ' ') {
        // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed buffer supplies
        // it.
        char buffer[8] = {};
        g_unichar_to_utf8(character, buffer);
        return buffer;
    }
    const char* name = gdk_keyval_name(key);
    return name != nullptr ? name : "";
}

} // namespace

std::span<const Binding> all() {
    return table();
}

std::span<const std::string> accelerators(std::string_view action) {
    for (const Binding& binding : table()) {
        if (binding.action == action) {
            return binding.accelerators;
        }
    }
    return {};
}

// Only the first accelerator is shown: "<Shift><Control>g" gives "Ctrl+Shift+G", since the order
// of the tests below sets the order of the modifiers.
std::string text(std::string_view action) {
    auto keys = accelerators(action);
    guint key = 0;
    GdkModifierType modifiers{};
    if (keys.empty() || !gtk_accelerator_parse(keys.front().c_str(), &key, &modifiers)) {
        return {};
    }
    std::string out;
    if (modifiers & GDK_CONTROL_MASK) {
        out += "Ctrl+";
    }
    if (modifiers & GDK_ALT_MASK) {
        out += "Alt+";
    }
    if (modifiers & GDK_SHIFT_MASK) {
        out += "Shift+";
    }
    return out + keyText(key);
}

std::string tooltip(std::string_view label, std::string_view action) {
    std::string shortcut = text(action);
    return shortcut.empty() ? std::string(label) : std::string(label) + "  " + shortcut;
}

void keepTooltipOnOneLine(GtkWidget* widget) {
    if (g_object_get_data(G_OBJECT(widget), "ostrel-one-line-tooltip") != nullptr) {
        return;
    }
    // Marks the widget so that a second call does not connect a second handler; any non-null
    // pointer would do.
    g_object_set_data(G_OBJECT(widget), "ostrel-one-line-tooltip", widget);
    g_signal_connect(
        widget, "query-tooltip",
        G_CALLBACK(+[](GtkWidget* self, int, int, gboolean, GtkTooltip* tooltip, gpointer) -> gboolean {
            // Read at each query, so a tooltip text changed later shows without another call.
            const char* text = gtk_widget_get_tooltip_text(self);
            if (text == nullptr || *text == '\0') {
                return FALSE;
            }
            gtk_tooltip_set_custom(tooltip, gtk_label_new(text));
            return TRUE;
        }),
        nullptr);
}

void install(GtkApplication* application) {
    for (const Binding& binding : table()) {
        std::vector<const char*> list;
        for (const std::string& accelerator : binding.accelerators) {
            list.push_back(accelerator.c_str());
        }
        // GTK reads the array up to a null pointer. The strings stay owned by the static table.
        list.push_back(nullptr);
        gtk_application_set_accels_for_action(application, binding.action.c_str(), list.data());
    }
}

} // namespace ostrel::Shortcuts
