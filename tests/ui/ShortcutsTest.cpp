/*
 * Pins the shortcut table from two sides: the text shown to the user for single actions, and the
 * accelerator strings that GTK has to parse. One test compares texts and tooltips with literals;
 * the other walks the whole table, brings each accelerator into one spelling and rejects
 * duplicates and macOS key glyphs.
 */
#include <set>
#include <string>

#include "ViewTest.h"
#include "ui/Shortcuts.h"

namespace ostrel::testing {
namespace {

class ShortcutsTest : public ViewTest {};

TEST_F(ShortcutsTest, TextsShowTheLinuxBindings) {
    struct Row {
        const char* action;
        const char* text;
    };
    for (Row row : {Row{"app.settings", "Ctrl+,"},
                    Row{"app.new-window", "Ctrl+N"},
                    Row{"win.panel('publish')", "Ctrl+Shift+N"},
                    Row{"win.panel('downloads')", "Ctrl+Shift+Y"},
                    Row{"win.close", "Ctrl+W"},
                    Row{"app.quit", "Ctrl+Q"},
                    Row{"win.find", "Ctrl+F"},
                    Row{"win.find-next", "Ctrl+G"},
                    Row{"win.find-previous", "Ctrl+Shift+G"},
                    Row{"win.toggle-sidebar", "F9"},
                    Row{"win.reload", "Ctrl+R"},
                    Row{"win.zoom-in", "Ctrl+="},
                    Row{"win.zoom-out", "Ctrl+-"},
                    Row{"win.actual-size", "Ctrl+0"},
                    Row{"win.fullscreen", "F11"},
                    Row{"win.panel('palette')", "Ctrl+K"},
                    Row{"win.skills", "Ctrl+Shift+K"},
                    Row{"win.back", "Alt+Left"},
                    Row{"win.forward", "Alt+Right"},
                    Row{"win.minimize", "Ctrl+M"},
                    Row{"win.go('/community/discover')", "Ctrl+1"},
                    Row{"win.share", ""}}) {
        EXPECT_EQ(Shortcuts::text(row.action), row.text) << row.action;
    }
    EXPECT_EQ(Shortcuts::tooltip("后退", "win.back"), "后退  Alt+Left");
    // With an empty text the tooltip is the bare label, without the two spaces that part label and
    // shortcut above.
    EXPECT_EQ(Shortcuts::tooltip("分享", "win.share"), "分享");
}

TEST_F(ShortcutsTest, EveryBindingParsesAndNoKeyIsBoundTwice) {
    std::set<std::string> seen;
    for (const auto& binding : Shortcuts::all()) {
        for (const std::string& accelerator : binding.accelerators) {
            guint key = 0;
            GdkModifierType modifiers{};
            ASSERT_TRUE(gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers)) << accelerator;
            // The name is rebuilt from the parsed key and modifiers, so two spellings of one
            // combination, such as <Primary>n and <Control>n, collide in the set.
            g_autofree char* name = gtk_accelerator_name(key, modifiers);
            EXPECT_TRUE(seen.insert(name).second) << name << " bound twice";
        }
        for (const char* glyph : {"⌘", "⇧", "⌥", "⌃"}) {
            EXPECT_EQ(Shortcuts::text(binding.action).find(glyph), std::string::npos) << binding.action;
        }
    }
    EXPECT_EQ(Shortcuts::accelerators("win.go('/community/topics')").front(), "<Primary>4");
    // Index 1 is a second accelerator. The table above expects only Ctrl+Shift+G for this action,
    // so text() leaves the alternative out.
    EXPECT_EQ(Shortcuts::accelerators("win.find-previous")[1], "<Shift>F3");
}

} // namespace
} // namespace ostrel::testing
