// The panel cards with the real toolkit: sizes and modality, Escape over every panel, the downloads list,
// the settings pickers and the zoom line.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViewTest.h"
#include "downloads/Transfers.h"
#include "session/Doubles.h"
#include "support/MainLoop.h"
#include "support/TemporaryFolder.h"
#include "support/WidgetTree.h"
#include "ui/BrowserWindow.h"
#include "ui/PanelBodies.h"
#include "ui/PanelCard.h"
#include "ui/ToolButton.h"

namespace ostrel::testing {
namespace {

// The tests that loop over panels cover what is listed here, so a new panel has to be added by
// hand.
constexpr Panel everyPanel[] = {Panel::palette, Panel::settings, Panel::downloads, Panel::publish,
                                Panel::skills};

using ostrel::test::find;

// Finds a widget by its widget name, which is independent of the displayed text. Callers that go
// on to use the result check it for null first or rely on the name being there.
GtkWidget* named(GtkWidget* root, const char* name) {
    return find(root, [&](GtkWidget* w) { return g_strcmp0(gtk_widget_get_name(w), name) == 0; });
}

// Matches a button by its label or else by its tooltip, so icon buttons can be found by the text
// shown on hovering. g_strcmp0 accepts the null that a button without a label or tooltip returns.
GtkWidget* buttonTitled(GtkWidget* root, const char* text) {
    return find(root, [&](GtkWidget* w) {
        if (GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), text) == 0) {
            return true;
        }
        return GTK_IS_BUTTON(w) && g_strcmp0(gtk_widget_get_tooltip_text(w), text) == 0;
    });
}

// The label showing exactly `text`.
GtkWidget* labelled(GtkWidget* root, const char* text) {
    return find(root, [&](GtkWidget* w) {
        return GTK_IS_LABEL(w) && g_strcmp0(gtk_label_get_text(GTK_LABEL(w)), text) == 0;
    });
}

// Runs the main loop until the condition holds or the limit for views has passed, and tells which
// of the two it was.
bool until(const std::function<bool()>& done) {
    return test::iterateUntil(done, test::limits::view);
}

// Cancelling merely sets a flag, so a test can tell exactly which download was asked to stop.
struct StubDownload final : Transfers::Download {
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

class PanelCardTest : public ViewTest {
protected:
    // Backs the card's settings with fields of the fixture, so a test can preset a value before
    // showing a card and read back what the card stored. The lambdas capture this, so a card must
    // not use them after the fixture has gone.
    PanelServices services() {
        return {
            .theme = [this] { return theme; },
            .density = [this] { return density; },
            .startPage = [this] { return startPage; },
            .setTheme = [this](std::string value) { theme = std::move(value); },
            .setDensity =
                [this](std::string value) {
                    density = std::move(value);
                    // Counted because writing back the value already stored would leave the text
                    // unchanged and go unnoticed.
                    ++densityWrites;
                },
            .setStartPage = [this](std::string value) { startPage = std::move(value); },
            .skillNotices = [this] { return skillNotices; },
            .setSkillNotices =
                [this](bool on) {
                    skillNotices = on;
                    ++noticeWrites;
                },
            .observePreferences = {},
            .transfers = &transfers,
            .clearCaches = [this](std::function<void()> done) { clearing.push_back(std::move(done)); },
            .skillsBody = {},
        };
    }

    // Builds a new card and waits until it has a width, since sizes and focus mean nothing before
    // the first layout. A test showing several cards in turn calls TearDown between them.
    GtkWidget* show(Panel panel) {
        GtkWidget* card = newPanelCard(harness.session, panel, services());
        host<GtkWidget>(card);
        until([&] { return gtk_widget_get_width(card) > 0; });
        settle();
        return card;
    }

    // Registers a running download and hands back the stub, which the test uses both to finish the
    // transfer and to see whether it was cancelled.
    std::shared_ptr<StubDownload> download() {
        auto stub = std::make_shared<StubDownload>();
        transfers.add(stub, harness.session);
        return stub;
    }

    Harness harness;
    Transfers transfers;
    std::string theme = "system";
    std::string density = "normal";
    std::string startPage = "/community/discover";
    int densityWrites = 0;
    bool skillNotices = false;
    int noticeWrites = 0;
    // Holds the completion callbacks of the cache clearing without calling them, so a test decides
    // when the store is done.
    std::vector<std::function<void()>> clearing;
};

TEST_F(PanelCardTest, CardsAreModalDialogsOfTheirWidthWithTheHeaderOutsideThePalette) {
    for (Panel panel : everyPanel) {
        GtkWidget* card = show(panel);
        EXPECT_EQ(gtk_widget_get_width(card), panel == Panel::palette || panel == Panel::skills ? 526 : 435)
            << rawValue(panel);
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(card)), GTK_ACCESSIBLE_ROLE_DIALOG);
        GtkWidget* close = buttonTitled(card, "关闭  Esc");
        ASSERT_NE(close, nullptr);
        // The palette has the close button in its tree too but does not draw it, so finding the
        // button is not enough and its drawing is checked.
        EXPECT_EQ(gtk_widget_is_drawable(close), panel != Panel::palette) << rawValue(panel);
        if (panel == Panel::settings || panel == Panel::downloads || panel == Panel::publish) {
            // The window holds the focus widget even while another window is active.
            EXPECT_EQ(gtk_root_get_focus(gtk_widget_get_root(close)), close) << rawValue(panel);
        }
        // The card was made directly, without the session knowing. The panel is opened there as
        // well, so that the click has something to close.
        harness.session->show(panel);
        g_signal_emit_by_name(close, "clicked");
        EXPECT_FALSE(harness.session->panel()) << rawValue(panel);
        // Takes this card's window down before the next one is shown. GoogleTest calls TearDown
        // once more after the body, so it has to bear being repeated.
        TearDown();
    }
}

TEST_F(PanelCardTest, EscapeClosesEveryPanel) {
    OstrelBrowserWindow* window = ostrel_browser_window_new(nullptr);
    GtkWidget* page = gtk_label_new("页面");
    ostrel_browser_window_attach(
        window, harness.session, page,
        {.density = {}, .paneWidth = {}, .setPaneWidth = {}, .observe = {}, .panels = services()});
    // Uses the real browser window instead of a bare card, because Escape is handled by the window
    // and not by the card.
    gtk_window_present(GTK_WINDOW(window));
    AdwBin* cardHost = ostrel_browser_window_get_panel_layer(window);
    for (Panel panel : everyPanel) {
        harness.session->show(panel);
        GtkWidget* card = adw_bin_get_child(cardHost);
        ASSERT_TRUE(card != nullptr && OSTREL_IS_PANEL_CARD(card));
        EXPECT_EQ(panelCardPanel(OSTREL_PANEL_CARD(card)), panel);
        settle();
        g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            g_autoptr(GObject) controller = G_OBJECT(g_list_model_get_item(controllers, i));
            // Capture-phase controllers on the window see a key before the focused widget does, so
            // Escape works wherever the focus is. The test emits the signal on them directly,
            // without a real key event.
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
                gtk_event_controller_get_propagation_phase(GTK_EVENT_CONTROLLER(controller)) ==
                    GTK_PHASE_CAPTURE) {
                gboolean handled = FALSE;
                g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(0),
                                      &handled);
            }
        }
        EXPECT_FALSE(harness.session->panel()) << rawValue(panel);
    }
    harness.session->show(Panel::settings);
    GtkWidget* first = adw_bin_get_child(cardHost);
    harness.session->show(Panel::downloads);
    harness.session->show(Panel::settings);
    EXPECT_NE(adw_bin_get_child(cardHost), first) << "every opening makes a new card";
    // The session belongs to the fixture and outlives this window, so the two are separated before
    // the window is destroyed.
    ostrel_browser_window_detach(window);
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(PanelCardTest, DownloadsListIs78HighPerItemUpTo300) {
    struct Case {
        int items;
        int height;
    };
    std::vector<std::shared_ptr<StubDownload>> held;
    int added = 0;
    // One item gives 78 and three give 3 × 78 = 234; four would need 312 and six 468, so both stop
    // at 300. Downloads are added up from case to case, so the item counts here must not fall.
    for (Case c : {Case{1, 78}, Case{3, 234}, Case{4, 300}, Case{6, 300}}) {
        while (added < c.items) {
            held.push_back(download());
            ++added;
        }
        GtkWidget* card = show(Panel::downloads);
        GtkWidget* list = named(card, "downloads-list");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(gtk_widget_get_height(list), c.height) << c.items << " items";
        TearDown();
    }
}

TEST_F(PanelCardTest, EmptyDownloadsSayNoDownloads) {
    GtkWidget* card = show(Panel::downloads);
    EXPECT_TRUE(gtk_widget_is_drawable(labelled(card, "暂无下载")));
}

TEST_F(PanelCardTest, SavedItemWithoutDestinationHasNoRevealButton) {
    auto stub = download();
    // Finished without a destination ever being decided, so the item is saved but has no path.
    // There is then nothing to reveal, and nothing left to cancel.
    transfers.finished(*stub);
    ASSERT_EQ(transfers.items()->front()->state(), Transfers::Item::State::saved);
    ASSERT_FALSE(transfers.items()->front()->destination());
    GtkWidget* card = show(Panel::downloads);
    EXPECT_FALSE(test::drawn(buttonTitled(card, "在文件管理器中显示")));
    EXPECT_FALSE(test::drawn(buttonTitled(card, "取消下载")));
    EXPECT_NE(labelled(card, "已保存"), nullptr);
}

// The button titled `text` in the row of the file named `name` (a row is a child of the list's box).
GtkWidget* rowButton(GtkWidget* card, const char* name, const char* text) {
    // Takes the first box inside the list as the one holding the rows, then climbs from the file
    // name's label until the parent is that box. The widget reached is the whole row, so the
    // button search cannot stray into another one. A missing name gives null.
    GtkWidget* rows = find(named(card, "downloads-list"), [](GtkWidget* w) { return GTK_IS_BOX(w); });
    GtkWidget* row = labelled(card, name);
    while (row != nullptr && gtk_widget_get_parent(row) != rows) {
        row = gtk_widget_get_parent(row);
    }
    return row != nullptr ? buttonTitled(row, text) : nullptr;
}

// A record that changes updates its own row: the focus on another row's button stays where it is, so the
// next Space still cancels the download the user chose.
TEST_F(PanelCardTest, FocusStaysOnACancelButtonWhileAnotherDownloadFinishes) {
    const test::TemporaryFolder folder;
    // Answers at once with a path in the temporary folder, so a destination is decided without a
    // dialog and the saved file has something to reveal.
    transfers.setServices({.choose = [&](Workspace&, const std::string& name,
                                         Transfers::Answer answer) { answer(folder.path() / name); },
                           .scheduler = {},
                           .ended = {}});
    auto a = download();
    transfers.decideDestination(*a, harness.session->site().url("/files/a.zip"), "a.zip", [](auto) {});
    auto b = download();
    transfers.decideDestination(*b, harness.session->site().url("/files/b.zip"), "b.zip", [](auto) {});
    GtkWidget* card = show(Panel::downloads);
    // This pointer is compared again after the other download ends: an equal address together with
    // the kept focus shows that the row was not rebuilt.
    GtkWidget* cancelA = rowButton(card, "a.zip", "取消下载");
    ASSERT_TRUE(test::drawn(cancelA));
    ASSERT_TRUE(gtk_widget_grab_focus(cancelA));
    GtkRoot* root = gtk_widget_get_root(card);
    ASSERT_EQ(gtk_root_get_focus(root), cancelA);

    transfers.finished(*b);
    // The list may take up the change on a later turn of the main loop, so the reveal button is
    // waited for instead of being read at once.
    EXPECT_TRUE(until([&] { return test::drawn(rowButton(card, "b.zip", "在文件管理器中显示")); }));
    EXPECT_FALSE(test::drawn(rowButton(card, "b.zip", "取消下载")));
    EXPECT_EQ(gtk_root_get_focus(root), cancelA);
    EXPECT_EQ(rowButton(card, "a.zip", "取消下载"), cancelA) << "a.zip's row was rebuilt";

    // A new download's row comes in above without disturbing the focus either.
    auto c = download();
    settle();
    EXPECT_EQ(gtk_root_get_focus(root), cancelA);

    // What Space on the focused button ends in.
    g_signal_emit_by_name(gtk_root_get_focus(root), "clicked");
    settle();
    EXPECT_TRUE(a->cancelled);
    EXPECT_FALSE(b->cancelled);
    EXPECT_FALSE(c->cancelled);
    EXPECT_NE(labelled(card, "已取消"), nullptr);
}

// The downloads are the items of a list; each is spoken as its file name and then its state.
TEST_F(PanelCardTest, DownloadRowsAreListItemsNamedByFileAndState) {
    auto stub = download();
    transfers.finished(*stub);
    GtkWidget* card = show(Panel::downloads);
    GtkWidget* rows = find(named(card, "downloads-list"), [](GtkWidget* w) { return GTK_IS_BOX(w); });
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(rows)), GTK_ACCESSIBLE_ROLE_LIST);
    // There is a single download, so the first child is its row.
    GtkWidget* row = gtk_widget_get_first_child(rows);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(row)), GTK_ACCESSIBLE_ROLE_LIST_ITEM);
    const std::string name = transfers.items()->front()->name() + " · 已保存";
    char* mismatch =
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
    // GTK returns null when the label matches; the description is streamed only on a failure, when
    // it is not null.
    EXPECT_EQ(mismatch, nullptr) << mismatch;
    g_free(mismatch);
}

TEST_F(PanelCardTest, ClearingEndedRecordsEmptiesTheList) {
    auto stub = download();
    transfers.finished(*stub);
    GtkWidget* card = show(Panel::downloads);
    g_signal_emit_by_name(buttonTitled(card, "清除已结束的记录"), "clicked");
    // The records must be gone as soon as the click returns, while the view is given a moment to
    // follow before its list is checked.
    EXPECT_TRUE(transfers.items()->empty());
    settle();
    GtkWidget* list = named(card, "downloads-list");
    EXPECT_FALSE(gtk_widget_is_drawable(list));
}

TEST_F(PanelCardTest, DensityPickerStoresEachOptionAndTheThirdIsTheEmptyText) {
    GtkWidget* card = show(Panel::settings);
    GtkWidget* picker = named(card, "density-picker");
    ASSERT_NE(picker, nullptr);
    std::vector<GtkWidget*> options;
    // The options are reached by position: 0 stores "normal", 1 stores "compact" and 2 stores the
    // empty text. Reordering them in the picker breaks these indexes.
    for (GtkWidget* w = gtk_widget_get_first_child(picker); w; w = gtk_widget_get_next_sibling(w)) {
        options.push_back(w);
    }
    ASSERT_EQ(options.size(), 3u);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(options[0]))) << "normal is shown as chosen";
    EXPECT_EQ(densityWrites, 0) << "showing the stored value writes nothing";
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options[2]), TRUE);
    EXPECT_EQ(density, "");
    // Choosing one option also switches the previous one off. A count of one shows that the option
    // being switched off writes nothing.
    EXPECT_EQ(densityWrites, 1);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(options[1]), TRUE);
    EXPECT_EQ(density, "compact");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(options[2])), "网站原版");
}

TEST_F(PanelCardTest, TheSkillNoticeSwitchShowsAndStoresItsSettingUnderItsLabel) {
    GtkWidget* card = show(Panel::settings);
    GtkWidget* toggle = named(card, "skill-notice-switch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(toggle))) << "the stored value is shown";
    EXPECT_EQ(noticeWrites, 0) << "showing the stored value writes nothing";
    EXPECT_NE(labelled(card, "Skill 有新版本时通知"), nullptr);
    gtk_switch_set_active(GTK_SWITCH(toggle), TRUE);
    EXPECT_TRUE(skillNotices);
    gtk_switch_set_active(GTK_SWITCH(toggle), FALSE);
    EXPECT_FALSE(skillNotices);
    // Two changes give two writes, so setting the switch from the stored value at the start was
    // not counted as a change.
    EXPECT_EQ(noticeWrites, 2);
}

// The theme and density pickers are radio groups: assistive technology is told which option is checked,
// and that follows the stored preference whichever way it changes.
TEST_F(PanelCardTest, ThemeAndDensityPickersAreRadioGroupsCheckedAsTheirPreference) {
    // Collects the labels of all checked options rather than stopping at the first, so a list of
    // exactly one also proves that the others are unchecked. Each option's role is checked on the
    // way.
    auto checkedOption = [](GtkWidget* picker) {
        std::vector<std::string> checked;
        for (GtkWidget* w = gtk_widget_get_first_child(picker); w; w = gtk_widget_get_next_sibling(w)) {
            EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)), GTK_ACCESSIBLE_ROLE_RADIO);
            char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_CHECKED,
                                                             GTK_ACCESSIBLE_TRISTATE_TRUE);
            if (mismatch == nullptr) {
                checked.emplace_back(gtk_button_get_label(GTK_BUTTON(w)));
            }
            g_free(mismatch);
        }
        return checked;
    };
    // Set before the card is shown and different from the fixture's default, so a picker that
    // ignored the stored value would be caught.
    theme = "dark";
    GtkWidget* card = show(Panel::settings);
    GtkWidget* themes = named(card, "theme-picker");
    GtkWidget* densities = named(card, "density-picker");
    ASSERT_NE(themes, nullptr);
    ASSERT_NE(densities, nullptr);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(themes)), GTK_ACCESSIBLE_ROLE_RADIO_GROUP);
    EXPECT_EQ(checkedOption(themes), std::vector<std::string>{"深色"});
    EXPECT_EQ(checkedOption(densities), std::vector<std::string>{"舒展"});
    // The second option in each picker, taken by position: light for the theme and compact for the
    // density.
    GtkWidget* light = gtk_widget_get_next_sibling(gtk_widget_get_first_child(themes));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(light), TRUE);
    EXPECT_EQ(theme, "light");
    EXPECT_EQ(checkedOption(themes), std::vector<std::string>{"浅色"});
    GtkWidget* compact = gtk_widget_get_next_sibling(gtk_widget_get_first_child(densities));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(compact), TRUE);
    EXPECT_EQ(checkedOption(densities), std::vector<std::string>{"紧凑"});
}

TEST_F(PanelCardTest, ZoomLineNamesTheSystemAndFollowsTheWindowsZoom) {
    GtkWidget* card = show(Panel::settings);
    GtkWidget* line = named(card, "zoom-line");
    ASSERT_NE(line, nullptr);
    std::string system = systemDescription();
    // Two non-breaking spaces join the system's name to the dot, and ordinary ones follow it. That
    // leaves the zoom part as the place to wrap, provided the name itself has no plain space,
    // which is checked below.
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(line)), system + "\u00a0\u00a0·  本窗口缩放 100%");
    EXPECT_EQ(system.find("Apple"), std::string::npos);
    EXPECT_EQ(system.find(' '), std::string::npos) << "the line may break only before the zoom: " << system;
    // One step takes the zoom from 100% to 110%. The label is read without running the main loop,
    // so it has to follow the session's change directly.
    harness.session->zoomIn();
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(line)), system + "\u00a0\u00a0·  本窗口缩放 110%");
    harness.session->setZoom(1.5);
    EXPECT_EQ(gtk_label_get_text(GTK_LABEL(line)), system + "\u00a0\u00a0·  本窗口缩放 150%");
}

TEST_F(PanelCardTest, CacheButtonWaitsForTheStoreThenSaysCleared) {
    GtkWidget* card = show(Panel::settings);
    GtkWidget* button = buttonTitled(card, "清理网页缓存");
    GtkWidget* status = named(card, "cache-status");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "保留登录和草稿");
    g_signal_emit_by_name(button, "clicked");
    // The status changes and the button locks within the click itself, before the store has
    // answered, so a second click cannot start another clearing.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "清理中…");
    EXPECT_FALSE(gtk_widget_get_sensitive(button));
    ASSERT_EQ(clearing.size(), 1u);
    // Calls the stored completion as the store would: the first pair of parentheses belongs to
    // front(), the second runs the callback. The button must then be usable again.
    clearing.front()();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(status)), "已清理");
    EXPECT_TRUE(gtk_widget_get_sensitive(button));
}

TEST_F(PanelCardTest, SettingsShowTheLinuxShortcuts) {
    GtkWidget* card = show(Panel::settings);
    // Compares a label's whole text, so any edit to the wording or spacing of the shortcuts has to
    // be repeated here.
    auto shown = [&](const char* text) { return labelled(card, text) != nullptr; };
    EXPECT_TRUE(shown("Ctrl+K 全站搜索与前往　Ctrl+F 页内查找　F9 侧栏"));
    EXPECT_TRUE(shown("紧凑模式会收起发现页摘要、缩短管理台行距。管理台中按 F9 "
                      "可临时展开奥屿侧栏。网站原版恢复原有导航和排版。"));
}

TEST_F(PanelCardTest, PublishingOffersTheFourDestinations) {
    GtkWidget* card = show(Panel::publish);
    // Checks that the four titles are present, not their order or where they lead.
    for (const char* label : {"发布图文笔记", "发起讨论", "分享 Prompt", "分享 Skill"}) {
        EXPECT_NE(labelled(card, label), nullptr) << label;
    }
}

} // namespace
} // namespace ostrel::testing
