// The quick-go palette view: rows for what is typed, the moving selection and what Return opens.
#include "ui/Palette.h"
#include "ViewTest.h"

namespace ostrel::testing {
namespace {

class PaletteTest : public ViewTest {
protected:
    OstrelPalette* palette = host<OstrelPalette>(ostrel_palette_new());
    GtkWidget* field = child(palette, OSTREL_TYPE_PALETTE, "field");
    GtkWidget* rows = child(palette, OSTREL_TYPE_PALETTE, "rows");
    GtkWidget* clear = child(palette, OSTREL_TYPE_PALETTE, "clear");

    // Replaces the whole text rather than adding to it, then lets the palette rebuild its rows
    // before the caller reads them.
    void type(const char* text) {
        gtk_editable_set_text(GTK_EDITABLE(field), text);
        settle();
    }
    void key(guint keyval) {
        // The field's key controller is the first in its list; it handles Up and Down.
        GListModel* controllers = gtk_widget_observe_controllers(field);
        // Sends the key straight to the key controllers, without a real input event, and stops at
        // the first that reports it handled, so one call moves the selection at most once.
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            g_autoptr(GObject) controller = G_OBJECT(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller)) {
                gboolean handled = FALSE;
                g_signal_emit_by_name(controller, "key-pressed", keyval, 0, GdkModifierType(0), &handled);
                if (handled) {
                    break;
                }
            }
        }
        // The list of controllers is handed over to the caller, as is each item taken from it, so
        // both need releasing.
        g_object_unref(controllers);
    }
    // Writes the rows as short strings for comparison. A caption becomes "[直接前往]"; a button
    // becomes its label followed by whatever is visible after it, as in "资源库 Ctrl+3" or "发现 ⏎".
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (GtkWidget* row = gtk_widget_get_first_child(rows); row != nullptr;
             row = gtk_widget_get_next_sibling(row)) {
            if (GTK_IS_LABEL(row)) {
                out.push_back(std::string("[") + gtk_label_get_text(GTK_LABEL(row)) + "]");
                continue;
            }
            GtkWidget* box = gtk_button_get_child(GTK_BUTTON(row));
            // The box's first child is passed over: the text is its second child, and this breaks
            // if the row's layout changes.
            GtkWidget* label = gtk_widget_get_next_sibling(gtk_widget_get_first_child(box));
            std::string text = gtk_label_get_text(GTK_LABEL(label));
            for (GtkWidget* tail = gtk_widget_get_next_sibling(label); tail != nullptr;
                 tail = gtk_widget_get_next_sibling(tail)) {
                // A row may hold both a shortcut and a Return mark; skipping the hidden parts
                // makes the string match what the user sees.
                if (!gtk_widget_get_visible(tail)) {
                    continue;
                }
                text += GTK_IS_LABEL(tail) ? std::string(" ") + gtk_label_get_text(GTK_LABEL(tail)) : " ⏎";
            }
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(PaletteTest, EmptyQueryListsSevenSectionsWithTheirShortcuts) {
    // The first row is the selected one, so it carries the Return mark where the others show a
    // shortcut.
    EXPECT_EQ(texts(), (std::vector<std::string>{"发现 ⏎", "维莫 AI Ctrl+2", "资源库 Ctrl+3", "社区 Ctrl+4",
                                                 "消息 Ctrl+5", "工作台 Ctrl+6", "收藏与已获资源 Ctrl+7"}));
    EXPECT_FALSE(gtk_widget_get_visible(clear));
}

TEST_F(PaletteTest, TypingPutsTheSiteSearchFirstAndCaptionsTheRest) {
    type("skill");
    EXPECT_EQ(texts(), (std::vector<std::string>{"搜索全站 · skill ⏎", "[直接前往]", "资源库 Ctrl+3",
                                                 "分享 Skill", "Skill 资源"}));
    EXPECT_TRUE(gtk_widget_get_visible(clear));
    // This is the signal the field sends on Return. The first row is selected after typing, so the
    // site search opens and not one of the direct matches.
    g_signal_emit_by_name(field, "activate");
    EXPECT_EQ(activated, (std::vector<std::string>{"go /community/search?q=skill"}));
}

TEST_F(PaletteTest, ArrowsWrapAndReturnOpensTheSelectedRow) {
    // Seven rows have the indexes 0 to 6: Up from 0 wraps to 6, the first Down wraps back to 0 and
    // the second reaches 1, which is the row that Return then opens.
    key(GDK_KEY_Up);
    EXPECT_EQ(ostrel_palette_get_index(palette), 6u) << "Up on the first row selects the last";
    key(GDK_KEY_Down);
    key(GDK_KEY_Down);
    EXPECT_EQ(ostrel_palette_get_index(palette), 1u);
    g_signal_emit_by_name(field, "activate");
    EXPECT_EQ(activated, (std::vector<std::string>{"go /community/ai"}));
    // The selection stands at 1 from the keys above, so a zero afterwards shows that typing reset
    // it.
    type("社");
    EXPECT_EQ(ostrel_palette_get_index(palette), 0u) << "typing selects the first row again";
    g_signal_emit_by_name(clear, "clicked");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), "");
    EXPECT_EQ(ostrel_palette_get_row_count(palette), 7u);
}

// The rows are the items of a list named as the palette, each named by its section; the one Return opens
// is the selected item, so a screen reader follows the arrow keys while the focus stays in the field.
TEST_F(PaletteTest, RowsAreNamedListItemsAndTheSelectedOneFollowsTheArrows) {
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(rows)), GTK_ACCESSIBLE_ROLE_LIST);
    // GTK's check returns null on a match and otherwise an allocated description. This frees it
    // and returns a copy, so empty text means a match and a failure prints the reason.
    const auto check = [](char* mismatch) {
        std::string text = mismatch != nullptr ? mismatch : "";
        g_free(mismatch);
        return text;
    };
    EXPECT_EQ(check(gtk_test_accessible_check_property(GTK_ACCESSIBLE(rows), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                       "快速前往")),
              "");
    // One Down moves the selection from index 0 to 1. The loop then checks the selected state of
    // all rows, so a row left selected by mistake fails as well as a missing selection.
    key(GDK_KEY_Down);
    int position = 0;
    for (GtkWidget* row = gtk_widget_get_first_child(rows); row != nullptr;
         row = gtk_widget_get_next_sibling(row), ++position) {
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(row)), GTK_ACCESSIBLE_ROLE_LIST_ITEM);
        EXPECT_EQ(check(gtk_test_accessible_check_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_SELECTED,
                                                        position == 1)),
                  "")
            << position;
    }
    GtkWidget* second = gtk_widget_get_next_sibling(gtk_widget_get_first_child(rows));
    EXPECT_EQ(check(gtk_test_accessible_check_property(GTK_ACCESSIBLE(second), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                       "维莫 AI")),
              "");
}

} // namespace
} // namespace ostrel::testing
