// The commands' Linux key bindings, as the action table gives them; every shortcut text the window shows
// comes from here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace ostrel::Shortcuts {

struct Binding {
    // A detailed action name ("win.reload", "win.go('/community')").
    std::string action;
    // GTK accelerators, the one to show first.
    std::vector<std::string> accelerators;
};

std::span<const Binding> all();
// The accelerators of `action`; empty for a command without a key.
std::span<const std::string> accelerators(std::string_view action);
// What a menu item or tooltip shows for the first binding of `action` ("Ctrl+Shift+G"); empty for none.
std::string text(std::string_view action);
// `label`, two spaces and the shortcut text, or just `label` for a command without a key.
std::string tooltip(std::string_view label, std::string_view action);
// Shows the tooltip of `widget` on one line: GTK 4.8's tooltip wraps even a short text such as
// "搜索或前往  Ctrl+K", which puts the shortcut under its label. The tooltip text stays the widget's own.
void keepTooltipOnOneLine(GtkWidget* widget);
// Gives the application every binding of the table.
void install(GtkApplication* application);

} // namespace ostrel::Shortcuts
