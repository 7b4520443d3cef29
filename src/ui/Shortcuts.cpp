#include "ui/Shortcuts.h"

#include "site/Destination.h"

namespace ostrel::Shortcuts {
namespace {

std::vector<Binding> makeTable() {
    std::vector<Binding> rows{
        {"app.settings", {"<Primary>comma"}},
        {"app.new-window", {"<Primary>n"}},
        {"win.panel('publish')", {"<Primary><Shift>n"}},
        {"win.panel('downloads')", {"<Primary><Shift>y"}},
        {"win.close", {"<Primary>w"}},
        {"app.quit", {"<Primary>q"}},
        {"win.undo", {"<Primary>z"}},
        {"win.redo", {"<Primary><Shift>z"}},
        {"win.cut", {"<Primary>x"}},
        {"win.copy", {"<Primary>c"}},
        {"win.paste", {"<Primary>v"}},
        {"win.select-all", {"<Primary>a"}},
        {"win.find", {"<Primary>f"}},
        {"win.find-next", {"<Primary>g", "F3"}},
        {"win.find-previous", {"<Primary><Shift>g", "<Shift>F3"}},
        {"win.toggle-sidebar", {"F9"}},
        {"win.reload", {"<Primary>r", "F5"}},
        {"win.zoom-in", {"<Primary>equal", "<Primary>plus"}},
        {"win.zoom-out", {"<Primary>minus"}},
        {"win.actual-size", {"<Primary>0"}},
        {"win.fullscreen", {"F11"}},
        {"win.panel('palette')", {"<Primary>k"}},
        {"win.skills", {"<Primary><Shift>k"}},
        {"win.skills-page('installed')", {"<Primary><Shift>j"}},
        {"win.back", {"<Alt>Left", "<Primary>bracketleft"}},
        {"win.forward", {"<Alt>Right", "<Primary>bracketright"}},
        {"win.minimize", {"<Primary>m"}},
    };
    // Ctrl+1 … Ctrl+9: the main destinations in their order.
    int number = 1;
    for (const Destination& destination : Destination::main) {
        rows.push_back(
            {"win.go('" + std::string(destination.path) + "')", {"<Primary>" + std::to_string(number++)}});
    }
    return rows;
}

const std::vector<Binding>& table() {
    static const std::vector<Binding> rows = makeTable();
    return rows;
}

std::string keyText(guint key) {
    if (key == GDK_KEY_Left || key == GDK_KEY_Right) {
        return gdk_keyval_name(key);
    }
    gunichar character = gdk_keyval_to_unicode(gdk_keyval_to_upper(key));
    if (character > ' ') {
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

void install(GtkApplication* application) {
    for (const Binding& binding : table()) {
        std::vector<const char*> list;
        for (const std::string& accelerator : binding.accelerators) {
            list.push_back(accelerator.c_str());
        }
        list.push_back(nullptr);
        gtk_application_set_accels_for_action(application, binding.action.c_str(), list.data());
    }
}

} // namespace ostrel::Shortcuts
