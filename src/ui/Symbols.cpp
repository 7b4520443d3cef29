/*
 * Translates symbol names into icon names with a binary search over a fixed table. icon() and
 * known() both ask find(), so known() is false exactly for the names that get the fallback icon.
 * The search relies on the rows standing in byte order of their symbols, and on the array size
 * matching the number of rows: a spare row at the end would have an empty symbol and break that
 * order.
 */
#include "ui/Symbols.h"

#include <algorithm>

namespace ostrel {

// Sorted by symbol name.
const std::array<Symbols::Entry, 48> Symbols::table{{
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.down.circle", "folder-download-symbolic"},
    {"bookmark", "user-bookmarks-symbolic"},
    {"books.vertical", "accessories-dictionary-symbolic"},
    {"bubble.left", "chat-message-new-symbolic"},
    {"bubble.left.and.bubble.right", "system-users-symbolic"},
    {"checklist", "checkbox-checked-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"chevron.down", "go-down-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"chevron.up", "go-up-symbolic"},
    {"command", "preferences-desktop-keyboard-shortcuts-symbolic"},
    {"crown", "emblem-favorite-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"exclamationmark.shield", "security-low-symbolic"},
    {"gamecontroller", "input-gaming-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe.asia.australia", "go-home-symbolic"},
    {"info.circle", "help-about-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"lock.shield", "security-high-symbolic"},
    {"macwindow", "focus-windows-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"paperplane", "mail-send-symbolic"},
    {"photo.on.rectangle", "image-x-generic-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.circle", "help-browser-symbolic"},
    {"receipt", "x-office-document-symbolic"},
    {"rectangle.3.group", "view-dual-symbolic"},
    {"rectangle.grid.2x2", "view-app-grid-symbolic"},
    {"return", "go-jump-symbolic"},
    {"safari", "web-browser-symbolic"},
    {"shippingbox", "package-x-generic-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"square.and.arrow.down", "document-save-symbolic"},
    {"square.and.arrow.up", "send-to-symbolic"},
    {"square.and.pencil", "document-edit-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"square.stack.3d.up", "emblem-documents-symbolic"},
    {"text.quote", "insert-text-symbolic"},
    {"wand.and.stars", "applications-science-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle", "process-stop-symbolic"},
    {"xmark.circle.fill", "edit-clear-symbolic"},
}};

namespace {

// Gives the row of `symbol`, or null. For "star" the search stops at "text.quote", the first
// symbol not less than it; the names differ, so the result is null. An empty name stops at the
// first row and fails the same way.
const Symbols::Entry* find(std::string_view symbol) {
    const auto* it =
        std::lower_bound(Symbols::table.begin(), Symbols::table.end(), symbol,
                         [](const Symbols::Entry& e, std::string_view s) { return e.symbol < s; });
    // The end check comes first: a name after "xmark.circle.fill" has no row to compare with.
    return it != Symbols::table.end() && it->symbol == symbol ? it : nullptr;
}

} // namespace

// The view points at a string literal, so it stays valid for the whole run and callers may keep
// it.
std::string_view Symbols::icon(std::string_view symbol) {
    const auto* entry = find(symbol);
    return entry != nullptr ? entry->icon : "image-missing-symbolic";
}

bool Symbols::known(std::string_view symbol) {
    return find(symbol) != nullptr;
}

} // namespace ostrel
