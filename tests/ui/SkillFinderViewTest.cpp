// The skill finder view driven as a user would (typing, Return, buttons) over a real SkillFinder that talks
// to the loopback catalogue and a fake GitHub serving a real git repository.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "session/Doubles.h"
#include "skills/FakeCatalog.h"
#include "skills/GitRepository.h"
#include "skills/SkillHost.h"
#include "support/FakeGitHub.h"
#include "support/TemporaryFolder.h"
#include "support/TestMainThread.h"
#include "support/TestSettings.h"
#include "support/WidgetTree.h"
#include "ui/BrowserWindow.h"
#include "ui/PanelServices.h"
#include "ui/SkillFinderView.h"
#include "ui/SkillsPanel.h"
#include "ui/UiResources.h"
#include "ui/ViewTest.h"
#include "ui/WindowView.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeCatalog;

// Answers the folder question with `answer`, or cancels while it is empty.
class ChosenFolder : public FolderChooser {
public:
    // Records the request before answering, so tests can count and inspect calls even when nothing
    // is chosen. The answer arrives synchronously, inside this call; on a cancel `chosen` is never
    // called.
    void choose(GtkWindow* parent, const SkillFinder::FolderRequest& request, Chosen chosen) override {
        parents.push_back(parent);
        requests.push_back(request);
        if (answer) {
            chosen(*answer);
        }
    }
    // Read at the moment of the call, so a test sets it before it presses the install button. It
    // stays set for later calls until it is changed or reset.
    std::optional<std::filesystem::path> answer;
    std::vector<SkillFinder::FolderRequest> requests;
    std::vector<GtkWindow*> parents;
};

// Holds the hand-off open until the test lets it finish.
class HeldDraft : public MethodTarget {
public:
    // Only stores the callback, so the hand-off stays in progress until a test calls `pending`. A
    // second hand-off would replace the first callback.
    void useReference(const SkillCatalog::Reference&, const std::string&,
                      std::function<void(Result<void>)> done) override {
        pending = std::move(done);
    }
    std::function<void(Result<void>)> pending;
};

// Reads in binary so that the bytes compare with git's output as they are. A file that cannot be
// opened gives an empty string, so a missing file fails a comparison with real content.
std::string fileContent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Wires one view to one SkillFinder over fakes that share a loopback server, and offers helpers
// that act on the view's parts by id. type(), pressReturn() and press() only settle the toolkit,
// while work posted by the model runs when waitIdle() drains it. A test can therefore look at the
// in-progress state between an action and waitIdle().
class SkillFinderViewTest : public testing::ViewTest {
protected:
    // One server serves the whole process, which is why prepare() resets it before the fakes of a
    // new test register.
    static test::TestServer& server() { return test::processServer(); }

    void SetUp() override {
        prepare();
        view = host<OstrelSkillFinderView>(ostrel_skill_finder_view_new());
        ostrel_skill_finder_view_bind(view, *finder, draft);
        ostrel_skill_finder_view_set_chooser(view, chooser);
        settle();
    }

    // The catalogue with its one Skill, the fake GitHub serving it, and the model; no view yet.
    void prepare() {
        server().reset();
        catalog = std::make_unique<FakeCatalog>(server());
        repository.write("pdf/SKILL.md", test::skillFile("pdf-tools"));
        repository.write("pdf/scripts/run.sh", "#!/bin/sh\necho pdf\n", true);
        // Lies outside pdf/, so it is in the commit but not in the Skill. Tests use it to see that
        // an install copies the Skill's own folder alone.
        repository.write("README.md", "tools\n");
        // The files have to be written before this: the hash goes into the catalogue entry, and
        // atCommit() reads the expected contents back from it.
        commit = repository.commit();
        skill = {
            .id = "r1", .name = "pdf-tools", .repository = "octo/tools", .path = "pdf", .commit = commit};
        catalog->add(skill);
        github = std::make_unique<test::FakeGitHub>(server());
        github->publish("octo/tools", repository.folder());

        // Starts from the real calls and replaces just the two that touch the ledger, so the other
        // steps go through the real implementation.
        auto calls = SkillFinder::Calls::real();
        // The ledger of this test, not the user's.
        calls.remember = [this](const InstallRecord& record) -> Result<std::string> {
            // Newest first: after a second install records[0] is the new one and the earlier
            // record has moved to records[1].
            records.insert(records.begin(), record);
            return std::string("recorded");
        };
        // Ignores the resource id and returns the whole list, so a test should add only records of
        // the resource it opens.
        calls.installed = [this](const std::string&) { return records; };
        finder = std::make_unique<SkillFinder>(thread, calls);
        chooser = std::make_shared<ChosenFolder>();
        draft = std::make_shared<HeldDraft>();
    }

    void TearDown() override {
        testing::ViewTest::TearDown();
        // The view was bound to *finder, so the model goes only after the base fixture's teardown.
        finder.reset();
    }

    GtkWidget* part(const char* id) { return child(view, OSTREL_TYPE_SKILL_FINDER_VIEW, id); }
    std::string text(const char* id) { return gtk_label_get_text(GTK_LABEL(part(id))); }
    // gtk_widget_is_visible also checks the ancestors, so a part inside a hidden pane counts as
    // not shown even if its own visible flag is set.
    bool shown(const char* id) { return gtk_widget_is_visible(part(id)); }

    // Runs the toolkit and the model's posted work until nothing is in progress.
    void waitIdle() {
        auto deadline = std::chrono::steady_clock::now() + test::limits::view;
        // The body runs at least once, so even an idle model gets its last changes carried into
        // the view.
        do {
            settle();
            // The settle before the drain lets toolkit events reach the model; the one after it
            // lets the view react to what the drained work changed, before progress is read.
            thread.drain();
            settle();
            if (finder->progress()->empty()) {
                return;
            }
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < deadline);
        // A fatal failure returns from this helper only; the calling test goes on to its next
        // line.
        FAIL() << "still " << *finder->progress();
    }

    // Replaces the whole text in one change and starts no search; that takes pressReturn() or the
    // search button.
    void type(const std::string& text) {
        gtk_editable_set_text(GTK_EDITABLE(part("field")), text.c_str());
        settle();
    }
    void pressReturn() {
        g_signal_emit_by_name(part("field"), "activate");
        settle();
    }
    // Clicks a button the user can see and use.
    static void press(GtkWidget* button) {
        // These assertions come first because an emitted signal would reach the handler of a
        // hidden or disabled button too. A failed one skips the click but ends only press(), not
        // the test.
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(gtk_widget_is_visible(button));
        ASSERT_TRUE(gtk_widget_is_sensitive(button));
        g_signal_emit_by_name(button, "clicked");
        settle();
    }
    void press(const char* id) { press(part(id)); }

    // Every visible button under `root` whose label is `label` (the result rows are not template children).
    static std::vector<GtkWidget*> buttons(GtkWidget* root, const std::string& label) {
        std::vector<GtkWidget*> found;
        for (GtkWidget* child = gtk_widget_get_first_child(root); child;
             child = gtk_widget_get_next_sibling(child)) {
            // Skips a hidden child with everything below it. Only the flag of the child itself is
            // read, so the result does not depend on whether `root` or its ancestors are visible.
            if (!gtk_widget_get_visible(child)) {
                continue;
            }
            // A button with a custom child has no label, and comparing a std::string with a null
            // pointer is undefined, so the null check has to come first.
            if (GTK_IS_BUTTON(child) && gtk_button_get_label(GTK_BUTTON(child)) != nullptr &&
                label == gtk_button_get_label(GTK_BUTTON(child))) {
                found.push_back(child);
            }
            // Adds the matches in tree order, sibling by sibling, so at(0) in a result list is the
            // first row's button and at(1) the second's.
            for (GtkWidget* inner : buttons(child, label)) {
                found.push_back(inner);
            }
        }
        return found;
    }
    // The same walk as buttons(), but it gathers the text of labels. That includes the label GTK
    // puts inside a text button.
    static std::vector<std::string> labels(GtkWidget* root) {
        std::vector<std::string> found;
        for (GtkWidget* child = gtk_widget_get_first_child(root); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (!gtk_widget_get_visible(child)) {
                continue;
            }
            if (GTK_IS_LABEL(child)) {
                found.emplace_back(gtk_label_get_text(GTK_LABEL(child)));
            }
            for (auto& inner : labels(child)) {
                found.push_back(inner);
            }
        }
        return found;
    }

    // Takes a query to the opened detail pane and needs exactly one match. It does not check that
    // the package loaded, so it also serves tests in which loading fails; the others assert
    // "packagePanel" themselves.
    void searchAndOpen(const std::string& query) {
        type(query);
        pressReturn();
        waitIdle();
        auto install = buttons(part("resultList"), "查看安装");
        ASSERT_EQ(install.size(), 1u);
        press(install[0]);
        waitIdle();
    }

    // `git show commit:path` prints the file as the commit holds it, so later writes to the
    // working folder do not change what tests expect.
    std::string atCommit(const std::string& path) {
        return test::FakeGitHub::git(repository.folder(), {"show", commit + ":" + path});
    }

    // The finder is constructed with this object, so it is declared earlier and destroyed later
    // than `finder`.
    test::TestMainThread thread;
    std::unique_ptr<FakeCatalog> catalog;
    std::unique_ptr<test::FakeGitHub> github;
    test::GitRepository repository;
    std::string commit;
    FakeCatalog::Skill skill;
    // The ledger in memory. A test can fill it before it opens a result, to stand for earlier
    // installs.
    std::vector<InstallRecord> records;
    std::unique_ptr<SkillFinder> finder;
    std::shared_ptr<ChosenFolder> chooser;
    std::shared_ptr<HeldDraft> draft;
    // Not owned by the fixture. SetUp() hosts it here, while SkillsCardTest sets it when its panel
    // is built and clears it in close().
    OstrelSkillFinderView* view = nullptr;
};

// Follows one install from the typed query to the files on disk. The checks between a press and
// the next waitIdle() see the state while work is still running, so their order matters.
TEST_F(SkillFinderViewTest, SearchOpenInstallAndFindTheFilesOnDiskAsCommitted) {
    const test::TemporaryFolder home;
    EXPECT_FALSE(gtk_widget_is_sensitive(part("searchButton")));
    type("pdf");
    EXPECT_TRUE(gtk_widget_is_sensitive(part("searchButton")));
    press("searchButton");
    // press() has not drained the model's thread, so the search still counts as running here.
    EXPECT_EQ(text("progressLabel"), SkillFinder::searching);
    waitIdle();

    ASSERT_TRUE(shown("results"));
    auto rowTexts = labels(part("resultList"));
    for (const char* expected :
         {"处理 PDF 文件", "pdf-tools  ·  octo/tools", "把 PDF 转成文本", "可参考方法 · 运行需安装"}) {
        EXPECT_NE(std::find(rowTexts.begin(), rowTexts.end(), expected), rowTexts.end()) << expected;
    }
    // The row opens no page itself: it activates the window's go action with a path that ends in
    // the resource id, here r1.
    press(buttons(part("resultList"), "查看详情 ↗").at(0));
    EXPECT_EQ(activated.back(), "go /community/skills/r1");

    press(buttons(part("resultList"), "查看安装").at(0));
    EXPECT_TRUE(shown("detailPane"));
    EXPECT_FALSE(shown("searchPane"));
    waitIdle();
    ASSERT_TRUE(shown("packagePanel")) << text("errorLabel");
    EXPECT_EQ(text("displayName"), "PDF 工具");
    // A full hash is cut to its first ten characters for display.
    EXPECT_EQ(text("sourceLine"), "octo/tools  ·  " + commit.substr(0, 10));
    EXPECT_TRUE(shown("githubLink"));
    // The two files are SKILL.md and scripts/run.sh, counted inside pdf/ and not over the whole
    // repository.
    EXPECT_EQ(text("contentsLabel"), "2 个文件  ·  查看清单和 SKILL.md");
    EXPECT_FALSE(shown("contents"));
    press("contentsToggle");
    EXPECT_TRUE(shown("contents"));
    // The paths are relative to the Skill's folder, one a line; after an empty line follows
    // SKILL.md as committed.
    EXPECT_EQ(text("contentsText"), "SKILL.md\nscripts/run.sh\n\n" + atCommit("pdf/SKILL.md"));
    EXPECT_EQ(text("securityNote"), "静态检查通过，仍需核对第三方指令。");
    // The script with its shebang and executable bit is the scan's one kind of finding.
    auto scan = labels(part("scanLines"));
    ASSERT_EQ(scan.size(), 1u);
    // rfind from position 0 can match only at the start, so the result is 0 for a line that begins
    // with this word and npos for one that does not.
    EXPECT_EQ(scan[0].rfind("发现 ", 0), 0u) << scan[0];
    EXPECT_NE(scan[0].find("scripts/run.sh"), std::string::npos) << scan[0];
    EXPECT_TRUE(shown("scanAll"));
    EXPECT_EQ(text("hostHint"), "请选择 ~/.agents/skills 文件夹。只复制文件，不运行脚本，不覆盖同名目录。");

    // The test does not create this folder, so the file checks further down also show that the
    // install makes what is missing.
    const auto folder = home.path() / ".agents/skills";
    chooser->answer = folder;
    press("installButton");
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].title, "安装 pdf-tools");
    EXPECT_EQ(chooser->requests[0].prompt, "确认安装");
    // The chooser gets the window that holds the view as its parent.
    EXPECT_EQ(chooser->parents[0], GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))));
    // Installing: the hand-off and install buttons wait.
    EXPECT_EQ(text("progressLabel"), SkillFinder::installing);
    EXPECT_FALSE(gtk_widget_is_sensitive(part("installButton")));
    EXPECT_FALSE(gtk_widget_is_sensitive(part("detailHandoff")));
    waitIdle();

    ASSERT_TRUE(shown("successPanel")) << text("errorLabel");
    EXPECT_FALSE(shown("packagePanel"));
    EXPECT_EQ(text("savedPath"), (folder / "pdf-tools").string());
    EXPECT_EQ(fileContent(folder / "pdf-tools/SKILL.md"), atCommit("pdf/SKILL.md"));
    EXPECT_EQ(fileContent(folder / "pdf-tools/scripts/run.sh"), atCommit("pdf/scripts/run.sh"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pdf-tools/README.md"));
    // The ledger has the install; the success panel alone says so, with the one button that shows it.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].commit, commit);
    // The ledger stores the Skill's own directory, which is the chosen folder plus the Skill's
    // name, and not the folder picked in the chooser.
    EXPECT_EQ(records[0].folder, folder / "pdf-tools");
    EXPECT_FALSE(shown("installations"));
    EXPECT_EQ(buttons(GTK_WIDGET(view), "在文件管理器中显示").size(), 1u);
}

// An earlier install of the resource elsewhere keeps its line and button beside the success panel, and a
// click that no file manager answers says so under the button that was clicked.
TEST_F(SkillFinderViewTest, EarlierInstallsStayListedAndAnUnansweredRevealSaysSo) {
    const test::TemporaryFolder home;
    // Only the ledger knows this install: the test makes no such folder on disk, so the line shown
    // for it comes from the record. It has to be there before the result is opened.
    records.push_back({.resourceId = "r1",
                       .versionId = "v1",
                       .displayName = "PDF 工具",
                       .name = "pdf-tools",
                       .repository = "octo/tools",
                       .commit = commit,
                       .path = "pdf",
                       .host = "claudeCode",
                       .folder = home.path() / ".claude/skills/pdf-tools",
                       .installedAt = "2026-12-20T10:00:00.000Z"});
    std::vector<std::filesystem::path> revealed;
    // Logs the path and calls `none` at once, so the note appears without waiting for a file
    // manager. The lambda refers to the local `revealed`, so no reveal may happen after the test
    // body ends.
    ostrel_skill_finder_view_set_reveal(view,
                                        [&](const std::filesystem::path& file, std::function<void()> none) {
                                            revealed.push_back(file);
                                            none();
                                        });
    searchAndOpen("pdf");
    ASSERT_TRUE(shown("packagePanel")) << text("errorLabel");
    auto earlier = buttons(part("installations"), "在文件管理器中显示");
    ASSERT_EQ(earlier.size(), 1u);

    chooser->answer = home.path() / ".agents/skills";
    press("installButton");
    waitIdle();
    ASSERT_TRUE(shown("successPanel")) << text("errorLabel");
    ASSERT_EQ(records.size(), 2u);
    auto lines = labels(part("installations"));
    ASSERT_EQ(buttons(part("installations"), "在文件管理器中显示").size(), 1u)
        << "the new install is not listed twice";
    EXPECT_NE(lines.at(0).find(".claude/skills/pdf-tools"), std::string::npos) << lines.at(0);

    const std::string unanswered = "没有文件管理器响应。请按上面的路径打开这个文件夹。";
    // Hidden until a click goes unanswered, so its appearance below is due to that click.
    EXPECT_FALSE(shown("revealNote"));
    press("revealButton");
    EXPECT_EQ(revealed.back(), home.path() / ".agents/skills/pdf-tools");
    EXPECT_TRUE(shown("revealNote"));
    EXPECT_EQ(text("revealNote"), unanswered);

    press(buttons(part("installations"), "在文件管理器中显示").at(0));
    EXPECT_EQ(revealed.back(), home.path() / ".claude/skills/pdf-tools");
    // Collected again because the note appears only after the click; `lines` holds copies of the
    // earlier texts.
    auto notes = labels(part("installations"));
    EXPECT_NE(std::find(notes.begin(), notes.end(), unanswered), notes.end());
}

TEST_F(SkillFinderViewTest, CancellingTheChooserChangesNothing) {
    searchAndOpen("pdf");
    // With no answer the chooser still receives the request, but no callback follows.
    chooser->answer.reset();
    press("installButton");
    settle();
    EXPECT_EQ(chooser->requests.size(), 1u);
    EXPECT_TRUE(shown("packagePanel"));
    // Asking for a folder must not count as progress: no callback comes after a cancel, so nothing
    // would end the installing state.
    EXPECT_FALSE(shown("progressRow"));
    EXPECT_FALSE(shown("errorRow"));
}

// Whether assistive technology is told that `widget` is checked.
bool checked(GtkWidget* widget) {
    // GTK returns null when the state matches and otherwise a newly allocated description of the
    // difference, which the caller has to free.
    char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_CHECKED,
                                                     GTK_ACCESSIBLE_TRISTATE_TRUE);
    g_free(mismatch);
    return mismatch == nullptr;
}

TEST_F(SkillFinderViewTest, KindSwitchIsARadioGroupCheckedAsTheModelsKind) {
    for (const char* id : {"skillKind", "promptKind"}) {
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(part(id))), GTK_ACCESSIBLE_ROLE_RADIO)
            << id;
    }
    EXPECT_TRUE(checked(part("skillKind")));
    EXPECT_FALSE(checked(part("promptKind")));
    // Changed through the model first, to see the view follow it; the press further down tests the
    // other direction, from button to model.
    finder->setType("prompt");
    waitIdle();
    EXPECT_FALSE(checked(part("skillKind")));
    EXPECT_TRUE(checked(part("promptKind")));
    press("skillKind");
    waitIdle();
    EXPECT_EQ(*finder->type(), "skill");
    EXPECT_TRUE(checked(part("skillKind")));
    EXPECT_FALSE(checked(part("promptKind")));
}

// The install folder's host is one choice of a radio group; its checked button follows the model's host.
TEST_F(SkillFinderViewTest, HostChoiceIsARadioGroupCheckedAsTheModelsHost) {
    GtkWidget* group = part("hostPicker");
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(group)), GTK_ACCESSIBLE_ROLE_RADIO_GROUP);
    std::vector<GtkWidget*> choices;
    for (GtkWidget* child = gtk_widget_get_first_child(group); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child)), GTK_ACCESSIBLE_ROLE_RADIO);
        choices.push_back(child);
    }
    const auto hosts = SkillHost::all();
    // The loops below index both lists by the same position, so they need equal lengths and the
    // order of SkillHost::all().
    ASSERT_EQ(choices.size(), hosts.size());
    for (std::size_t chosen = 0; chosen < hosts.size(); ++chosen) {
        finder->setHost(hosts[chosen].id);
        waitIdle();
        // Checks every button after every choice. If the view failed to clear the previous one,
        // the button at chosen - 1 would report it.
        for (std::size_t i = 0; i < choices.size(); ++i) {
            EXPECT_EQ(checked(choices[i]), i == chosen) << hosts[chosen].id << " / " << i;
        }
    }
    // The loop ends with the last host chosen, so this click is a real change. The final check
    // needs at least two hosts, since with one the first and last button are the same.
    g_signal_emit_by_name(choices[0], "clicked");
    waitIdle();
    EXPECT_EQ(*finder->host(), hosts[0].id);
    EXPECT_TRUE(checked(choices[0]));
    EXPECT_FALSE(checked(choices.back()));
}

TEST_F(SkillFinderViewTest, SuggestionChipsReturnWhenTheQueryIsEditedAfterASearch) {
    EXPECT_TRUE(shown("suggestions"));
    type("pdf");
    pressReturn();
    waitIdle();
    EXPECT_FALSE(shown("suggestions"));
    EXPECT_TRUE(shown("results"));

    // The model last searched "pdf" while the field now reads "pdf 转换". The results no longer
    // belong to the text in the field, so they give way to the chips.
    type("pdf 转换");
    EXPECT_TRUE(shown("suggestions"));
    EXPECT_FALSE(shown("results"));

    // A chip fills the field and searches at once, so no Return follows.
    press(buttons(part("chips"), "会议纪要").at(0));
    waitIdle();
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(part("field"))), std::string("会议纪要"));
    EXPECT_FALSE(shown("suggestions"));
    // The catalogue holds just the PDF Skill, so this search succeeds with no matches and shows
    // its own text, not an error.
    EXPECT_TRUE(shown("noResults"));
    EXPECT_EQ(text("noResults"), "没有找到匹配的 Skill。试试英文名称或更短的用途。");

    press("clearButton");
    EXPECT_EQ(*finder->query(), "");
    EXPECT_TRUE(shown("suggestions"));
    EXPECT_FALSE(shown("clearButton"));
}

// A Chinese input method types a full-width space (U+3000); pasted text often ends in a no-break space.
// A result's title button is named by the title it shows, not by its toolkit class.
TEST_F(SkillFinderViewTest, AResultsTitleButtonIsNamedByItsTitle) {
    type("pdf");
    press("searchButton");
    waitIdle();
    ASSERT_TRUE(shown("results"));
    std::vector<GtkWidget*> titles;
    // Found by style class, as result rows are built at run time and have no template id.
    test::collect(
        part("resultList"), [](GtkWidget* w) { return gtk_widget_has_css_class(w, "ostrel-skill-purpose"); },
        titles);
    ASSERT_EQ(titles.size(), 1u);
    // Asks for the accessible label, since the text drawn inside the button does not by itself
    // prove the name that assistive technology reads out.
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(titles[0]),
                                                        GTK_ACCESSIBLE_PROPERTY_LABEL, "处理 PDF 文件");
    EXPECT_EQ(mismatch, nullptr) << mismatch;
    g_free(mismatch);
}

TEST_F(SkillFinderViewTest, AQueryEndingInAWideOrNoBreakSpaceShowsItsResults) {
    // The queries run one after another in the same view. Each has to reduce to "pdf", whichever
    // end the space is at, so that the results count as those of the text in the field.
    for (const char* query : {"pdf\u3000", "pdf\u00a0", "\u3000pdf"}) {
        type(query);
        ASSERT_TRUE(gtk_widget_is_sensitive(part("searchButton"))) << query;
        pressReturn();
        waitIdle();
        EXPECT_EQ(*finder->submitted(), "pdf") << query;
        EXPECT_TRUE(shown("results")) << query;
        EXPECT_FALSE(shown("suggestions")) << query;
        EXPECT_EQ(buttons(part("resultList"), "查看安装").size(), 1u) << query;
    }
    // Nothing is left once the white space is taken off, so there is nothing to search for.
    type("\u3000");
    EXPECT_FALSE(gtk_widget_is_sensitive(part("searchButton")));
}

TEST_F(SkillFinderViewTest, RetryShowsWhileAGuideOrPackageFailsButNotAfterAFailedInstall) {
    const test::TemporaryFolder home;
    // Both the archive and the commit path answer 500, so the package cannot load while the
    // catalogue itself keeps working.
    github->status(test::FakeGitHub::archivePath("octo/tools", commit), 500);
    github->status(test::FakeGitHub::commitPath("octo/tools", commit), 500);
    searchAndOpen("pdf");
    ASSERT_TRUE(shown("errorRow"));
    EXPECT_FALSE(shown("packagePanel"));
    EXPECT_TRUE(shown("guideColumn")); // what the catalogue says stays visible
    EXPECT_TRUE(shown("retryButton"));

    github->publish("octo/tools", repository.folder()); // the faults end
    press("retryButton");
    waitIdle();
    EXPECT_FALSE(shown("errorRow"));
    ASSERT_TRUE(shown("packagePanel"));

    chooser->answer = home.path() / "Desktop"; // not a skills folder
    press("installButton");
    waitIdle();
    ASSERT_TRUE(shown("errorRow"));
    EXPECT_NE(text("errorLabel").find(".agents/skills"), std::string::npos) << text("errorLabel");
    // Repeating the same install would be refused again. The user picks another folder with the
    // install button instead, which is why the package panel stays.
    EXPECT_FALSE(shown("retryButton"));
    EXPECT_TRUE(shown("packagePanel"));
}

TEST_F(SkillFinderViewTest, HandOffButtonsWaitWhileAnythingRuns) {
    type("pdf");
    pressReturn();
    waitIdle();
    auto handoffs = buttons(part("resultList"), "带到维莫 AI");
    ASSERT_EQ(handoffs.size(), 1u);
    press(handoffs[0]);
    EXPECT_EQ(text("progressLabel"), SkillFinder::handingOff);
    // waitIdle() cannot be used here: progress stays set until the held callback is called, so it
    // would run into its deadline and fail. This loop stops as soon as the hand-off has reached
    // the double.
    auto deadline = std::chrono::steady_clock::now() + test::limits::view;
    while (!draft->pending && std::chrono::steady_clock::now() < deadline) {
        thread.drain();
        settle();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(draft->pending);
    // The same widget pointer is read during and after the hand-off, so this test relies on the
    // result row not being rebuilt in between.
    EXPECT_FALSE(gtk_widget_is_sensitive(handoffs[0]));
    // Completes the hand-off without an error, which ends the progress and enables the button
    // again.
    draft->pending({});
    waitIdle();
    EXPECT_TRUE(gtk_widget_is_sensitive(handoffs[0]));
    EXPECT_FALSE(shown("handoffError"));
}

TEST_F(SkillFinderViewTest, ShownItFocusesTheFieldAndRemovedItStopsWhatRuns) {
    ostrel_skill_finder_view_focus(view);
    settle();
    // The window's focus widget, which does not depend on the test window being the active one.
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(part("field")));
    // An entry can pass the focus on to a text widget inside it, so a descendant of the field
    // counts as well.
    EXPECT_TRUE(focus != nullptr && (focus == part("field") || gtk_widget_is_ancestor(focus, part("field"))));
    type("pdf");
    // No waitIdle() follows, because the search has to be still running when the view is hidden.
    pressReturn();
    EXPECT_TRUE(shown("progressRow"));
    ostrel_skill_finder_view_hidden(view);
    EXPECT_FALSE(shown("progressRow"));
    // Drains whatever the stopped search may still post, so a late result would show up in the
    // next check.
    waitIdle();
    EXPECT_TRUE(finder->matches()->empty()); // the cancelled search applies nothing
    EXPECT_FALSE(shown("errorRow"));
}

TEST_F(SkillFinderViewTest, AnAttentionGuideListsItsFirstThreeWarnings) {
    // Changes just the security part of the usual guide, and does so before the result is opened,
    // so that the changed guide is the one loaded.
    auto guide = FakeCatalog::guideOf(skill);
    guide["security"] = {{"status", "attention"}, {"checks", nlohmann::json::array()}};
    // Five titles against a note that lists three: the exact text expected below must end with
    // 运行脚本 and leave out the last two.
    for (const char* title : {"读取本地文件", "访问网络", "运行脚本", "修改设置", "上传数据"}) {
        guide["security"]["checks"].push_back({{"title", title}, {"status", "review"}});
    }
    catalog->setGuide("r1", guide);
    searchAndOpen("pdf");
    ASSERT_TRUE(shown("packagePanel")) << text("errorLabel");
    EXPECT_EQ(text("securityNote"), "请留意权限与外部访问。读取本地文件、访问网络、运行脚本");
    EXPECT_TRUE(gtk_widget_has_css_class(part("securityNote"), "warning"));
    EXPECT_FALSE(gtk_widget_has_css_class(part("securityNote"), "dim-label"));
}

TEST_F(SkillFinderViewTest, AShortCommitIsShownWholeWithoutAGitHubLink) {
    auto guide = FakeCatalog::guideOf(skill);
    // Shorter than the ten characters shown of a full hash, so the source line has nothing to cut.
    guide["source"]["commit"] = "abc123";
    catalog->setGuide("r1", guide);
    searchAndOpen("pdf");
    EXPECT_TRUE(shown("guideColumn"));
    EXPECT_EQ(text("sourceLine"), "octo/tools  ·  abc123");
    EXPECT_FALSE(shown("githubLink"));
    // The guide itself loads, but its package does not, so the error and its retry button appear
    // together with the guide column.
    EXPECT_TRUE(shown("errorRow"));
    EXPECT_TRUE(shown("retryButton"));

    press("backButton");
    EXPECT_TRUE(shown("searchPane"));
    EXPECT_TRUE(shown("results")); // the list of the last search comes back
}

// The finder as a window shows it: the skills panel in the panel card of a browser window of a given size,
// over two results whose summaries wrap as the demo's do.
// A guide that needs attention, with its warnings and a scan finding: the tallest detail the card shows.
void needsAttention(FakeCatalog& catalog, const FakeCatalog::Skill& skill) {
    // Has to run before the guide is opened. Three titles are as many as the note lists, and they
    // are long enough to wrap, which makes the note tall.
    auto guide = FakeCatalog::guideOf(skill);
    guide["security"] = {{"status", "attention"}, {"checks", nlohmann::json::array()}};
    for (const char* title : {"会读取你选定目录中的全部会议转写稿", "会把整理结果写入同一目录下的新文件",
                              "会运行随附的 Shell 脚本来统计发言时长"}) {
        guide["security"]["checks"].push_back({{"title", title}, {"status", "review"}});
    }
    catalog.setGuide(skill.id, guide);
}

// SetUp() prepares the fakes and the model but builds no view; `view`, `window` and `card` are
// null until open(). Helpers such as part() and search() therefore work only between open() and
// close().
class SkillsCardTest : public SkillFinderViewTest {
protected:
    // The tallest guide, one that needs attention with all its findings shown, in a short window.
    void openTheTallestGuideInAShortWindow() {
        needsAttention(*catalog, minutes);
        // A failed assertion inside open() would end open() alone. The macro passes it on, so the
        // measurements do not go on with a window of the wrong size.
        ASSERT_NO_FATAL_FAILURE(open(913, 709));
        search("会议纪要");
        press(buttons(part("resultList"), "查看安装").at(0));
        waitIdle();
        ASSERT_TRUE(shown("packagePanel")) << text("errorLabel");
        press("contentsToggle");
        ASSERT_TRUE(shown("scanAll"));
        // The file contents and the full scan list are both unfolded, since each adds to the
        // height that the callers need.
        gtk_expander_set_expanded(GTK_EXPANDER(part("scanAll")), TRUE);
        // Callers measure bounds right away, so the unfolded parts have to be laid out first.
        draw();
    }

    void SetUp() override {
        prepare();
        // The application's stylesheet, whose paddings and fonts decide what wraps.
        UiResources::ensure();
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_resource(css, "/com/vemo/Ostrel/style.css");
        // The provider applies to the whole display and would style the widgets of later tests as
        // well, so TearDown() removes it.
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        for (const char* name : {"meeting-minutes", "bilingual-minutes"}) {
            repository.write(std::string(name) + "/SKILL.md", test::skillFile(name));
        }
        // A script makes the content scan's finding and its "查看全部发现" part of the guide.
        repository.write("meeting-minutes/scripts/count.sh", "#!/bin/sh\nwc -l \"$1\"\n", true);
        // A second commit in the same repository. The two minutes Skills name this one while r1
        // keeps the first, and publishing again lets the fake GitHub serve it.
        const std::string second = repository.commit();
        github->publish("octo/tools", repository.folder());
        minutes = {
            .id = "m1",
            .name = "meeting-minutes",
            .repository = "octo/tools",
            .path = "meeting-minutes",
            .commit = second,
            .purpose = "整理会议纪要",
            .summary =
                "把会议转写稿或零散笔记整理成结构化的会议纪要：议题结论、决定、待办和负责人一目了然。"};
        // The tests expect "会议纪要" to find this Skill and the next but not r1, and they open row 0
        // as this one.
        catalog->add(minutes);
        catalog->add({.id = "m2",
                      .name = "bilingual-minutes",
                      .repository = "octo/tools",
                      .path = "bilingual-minutes",
                      .commit = second,
                      .purpose = "中英双语会议纪要",
                      .summary =
                          "Meeting minutes in Chinese and English side by side, from a transcript that "
                          "mixes both languages."});
    }

    void TearDown() override {
        // The window goes first, while the finder, the session and the stylesheet it uses still
        // exist.
        close();
        SkillFinderViewTest::TearDown();
        gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css));
        // Gives up the fixture's own reference from gtk_css_provider_new(); the display held a
        // separate one.
        g_object_unref(css);
    }

    // Closes the panel and the window; the model starts afresh for the next one.
    void close() {
        // TearDown() calls this even after a test has closed its window, so a second call has to
        // do nothing.
        if (window == nullptr) {
            return;
        }
        harness.session->show(std::nullopt);
        ostrel_browser_window_detach(window);
        gtk_window_destroy(GTK_WINDOW(window));
        // The view was inside the destroyed window, so both pointers are cleared together; part()
        // would otherwise reach for a widget that is gone.
        window = nullptr;
        view = nullptr;
        finder->setQuery("");
        // The finder outlives the window. Searching with an empty query drops the old matches,
        // which the next window would otherwise start with.
        finder->search();
        waitIdle();
    }

    // A window of `width` by `height` showing the skills panel, built as the application builds it.
    void open(int width, int height) {
        window = ostrel_browser_window_new(nullptr);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        PanelServices services;
        // The window calls this to build the panel's body. It sets `view` on the way, so part() is
        // of no use before that.
        services.skillsBody = [this](const std::shared_ptr<Workspace>&) {
            GtkWidget* panel = ostrel_skills_panel_new(nullptr, nullptr);
            view = OSTREL_SKILL_FINDER_VIEW(
                test::find(panel, [](GtkWidget* w) { return OSTREL_IS_SKILL_FINDER_VIEW(w); }));
            ostrel_skill_finder_view_bind(view, *finder, draft);
            ostrel_skill_finder_view_set_chooser(view, chooser);
            return panel;
        };
        ostrel_browser_window_attach(
            window, harness.session, gtk_label_new("页面"),
            {.density = {}, .paneWidth = {}, .setPaneWidth = {}, .observe = {}, .panels = services});
        gtk_window_present(GTK_WINDOW(window));
        harness.session->show(Panel::skills);
        card = adw_bin_get_child(ostrel_browser_window_get_panel_layer(window));
        // This local hides the fixture's shown() for the rest of the function.
        GtkWidget* shown = GTK_WIDGET(ostrel_browser_window_get_view(window));
        // A presented window gets its size in later frames, so the sizes are polled. Bounds read
        // too early would be empty or those of another size.
        ASSERT_TRUE(test::iterateUntil(
            [&] {
                // The window's frame takes a few pixels of its size.
                return std::abs(gtk_widget_get_width(shown) - width) <= 10 &&
                       std::abs(gtk_widget_get_height(shown) - height) <= 10 &&
                       gtk_widget_get_width(card) > 0;
            },
            test::limits::view))
            << gtk_widget_get_width(shown) << "x" << gtk_widget_get_height(shown);
        draw();
    }

    // Unlike searchAndOpen(), this stops at the result list and draws it, so that bounds read
    // afterwards are current.
    void search(const std::string& query) {
        type(query);
        pressReturn();
        waitIdle();
        draw();
    }

    // Lets the window lay out and draw what changed.
    void draw() { EXPECT_TRUE(test::settleFrames(GTK_WIDGET(window))) << "the window drew no frame"; }

    // Where `widget` is drawn in the window's coordinates.
    graphene_rect_t bounds(GtkWidget* widget) const {
        // The computation fails for a widget that shares no ancestor with the window; the test
        // then counts as failed but goes on.
        graphene_rect_t rect;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, GTK_WIDGET(window), &rect));
        return rect;
    }

    // Whether all of `widget` shows: inside each scrolled area that holds it and inside the window.
    bool wholeInSight(GtkWidget* widget) const {
        const graphene_rect_t inner = bounds(widget);
        // Climbs to the top of the tree, because a widget can sit in nested scrolled areas and has
        // to be inside each of them. Containers that do not scroll are passed over.
        for (GtkWidget* frame = gtk_widget_get_parent(widget); frame; frame = gtk_widget_get_parent(frame)) {
            if (!GTK_IS_SCROLLED_WINDOW(frame) && frame != GTK_WIDGET(window)) {
                continue;
            }
            const graphene_rect_t outer = bounds(frame);
            // Compares top and bottom only, with half a pixel to spare for rounding. In an area
            // that ends at 500, a widget ending at 500.4 is whole and one ending at 501 is not.
            if (inner.origin.y < outer.origin.y - 0.5f ||
                inner.origin.y + inner.size.height > outer.origin.y + outer.size.height + 0.5f) {
                return false;
            }
        }
        return true;
    }

    // Turns the mouse wheel over the scrolled area `area` until it moves no further.
    void wheelDown(GtkWidget* area) {
        GtkEventController* wheel = nullptr;
        g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(area);
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            // Each item comes with a new reference, dropped at the end of the round. `wheel` stays
            // valid after that because the widget keeps its controllers.
            g_autoptr(GObject) controller = G_OBJECT(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_SCROLL(controller)) {
                wheel = GTK_EVENT_CONTROLLER(controller);
            }
        }
        ASSERT_NE(wheel, nullptr);
        GtkAdjustment* position = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(area));
        // The limit keeps the loop from running forever. An area that does not scroll at all
        // returns after the first turn, and the caller's check of what is in sight then fails.
        for (int turn = 0; turn < 50; ++turn) {
            const double before = gtk_adjustment_get_value(position);
            gboolean handled = FALSE;
            // The arguments are the horizontal and vertical steps, so 1.0 is one step down; the
            // handler's result lands in `handled`.
            g_signal_emit_by_name(wheel, "scroll", 0.0, 1.0, &handled);
            draw();
            if (gtk_adjustment_get_value(position) == before) {
                return;
            }
        }
    }

    // Presses Tab until `target` has the keyboard focus; false if it never does.
    bool tabTo(GtkWidget* target) {
        // With the search pane shown, the walk starts at the field, whatever had the focus before.
        gtk_widget_grab_focus(part("field"));
        for (int press = 0; press < 60; ++press) {
            // Tested before each step, so a target that already has the focus needs no Tab. The
            // closing draw lets a scrolled area follow the focus before the caller measures.
            if (gtk_root_get_focus(GTK_ROOT(window)) == target) {
                draw();
                return true;
            }
            gtk_widget_child_focus(GTK_WIDGET(window), GTK_DIR_TAB_FORWARD);
            draw();
        }
        return false;
    }

    FakeCatalog::Skill minutes;
    GtkCssProvider* css = nullptr;
    testing::Harness harness;
    OstrelBrowserWindow* window = nullptr;
    // Borrowed from the window and set anew by each open(). close() does not clear it, so it must
    // not be used between the two.
    GtkWidget* card = nullptr;
};

// The list is as tall as its rows wrapped at the card's width, so the wheel reaches its end, and Tab goes
// past the rows' selectable texts to every button.
TEST_F(SkillsCardTest, TheLastResultIsReachedByWheelAndByTabInALargeAndAShortWindow) {
    for (auto [width, height] : {std::pair{1600, 1000}, std::pair{913, 709}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ASSERT_NO_FATAL_FAILURE(open(width, height));
        search("会议纪要");
        auto install = buttons(part("resultList"), "查看安装");
        ASSERT_EQ(install.size(), 2u);
        ASSERT_TRUE(gtk_widget_get_mapped(install[1]));
        // Makes sure there is something to scroll to; if the button were in sight already, the
        // wheel and Tab checks would prove nothing.
        EXPECT_FALSE(wholeInSight(install[1])) << "the second result starts below the list's end";

        wheelDown(part("results"));
        EXPECT_TRUE(wholeInSight(install[1]));
        EXPECT_TRUE(wholeInSight(buttons(part("resultList"), "查看详情 ↗").at(1)));

        // Back to the top, so that the focus has to bring the button into sight by itself and the
        // wheel's position does not pass the check for it.
        gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(part("results"))),
                                 0);
        draw();
        ASSERT_TRUE(tabTo(install[1]));
        EXPECT_TRUE(wholeInSight(install[1]));
        close();
    }
}

// Results, a guide with warnings and an install change what the card holds, never where it sits or how wide
// it is, and it stays clear of the title strip.
TEST_F(SkillsCardTest, TheCardKeepsItsPlaceAndWidthWhileResultsAGuideAndAnInstallArrive) {
    const test::TemporaryFolder home;
    needsAttention(*catalog, minutes);
    ASSERT_NO_FATAL_FAILURE(open(1600, 1000));
    // The place before any search is the reference for each later comparison.
    const graphene_rect_t first = bounds(card);
    const graphene_rect_t strip = bounds(windowTitleStrip(ostrel_browser_window_get_view(window)));
    EXPECT_GE(first.origin.y, strip.origin.y + strip.size.height);
    EXPECT_EQ(first.size.width, 526);
    // Position and width are compared exactly, without the tolerance of wholeInSight(). The height
    // may change, as long as the bottom edge stays inside the window.
    auto samePlace = [&](const char* after) {
        const graphene_rect_t now = bounds(card);
        EXPECT_EQ(now.origin.y, first.origin.y) << after;
        EXPECT_EQ(now.origin.x, first.origin.x) << after;
        EXPECT_EQ(now.size.width, first.size.width) << after;
        EXPECT_LE(now.origin.y + now.size.height, gtk_widget_get_height(GTK_WIDGET(window))) << after;
    };

    search("会议纪要");
    samePlace("results");
    press(buttons(part("resultList"), "查看安装").at(0));
    waitIdle();
    draw();
    ASSERT_TRUE(shown("packagePanel")) << text("errorLabel");
    samePlace("a guide that needs attention");
    EXPECT_TRUE(wholeInSight(part("installButton"))) << "the card grows down to show the whole guide";
    press("contentsToggle");
    draw();
    samePlace("the file list unfolded");
    EXPECT_TRUE(wholeInSight(part("installButton")));

    chooser->answer = home.path() / ".agents/skills";
    press("installButton");
    waitIdle();
    draw();
    ASSERT_TRUE(shown("successPanel")) << text("errorLabel");
    samePlace("the install");
}

// In a short window the card stays between the title strip and the window's edge, and its body scrolls to
// the install button of the tallest guide, by wheel and by Tab.
TEST_F(SkillsCardTest, InAShortWindowTheTallestGuideScrollsToItsInstallButton) {
    ASSERT_NO_FATAL_FAILURE(openTheTallestGuideInAShortWindow());

    const graphene_rect_t strip = bounds(windowTitleStrip(ostrel_browser_window_get_view(window)));
    const graphene_rect_t place = bounds(card);
    EXPECT_GE(place.origin.y, strip.origin.y + strip.size.height);
    EXPECT_LE(place.origin.y + place.size.height, gtk_widget_get_height(GTK_WIDGET(window)));
    // The area that scrolls lies outside the finder view, so it is looked up as the nearest
    // scrolled ancestor and not by id.
    GtkWidget* body = gtk_widget_get_ancestor(GTK_WIDGET(view), GTK_TYPE_SCROLLED_WINDOW);
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(wholeInSight(part("installButton"))) << "the guide is taller than the window";

    wheelDown(body);
    EXPECT_TRUE(wholeInSight(part("installButton")));

    // Undoes the wheel's scrolling, so the Tab walk has to reach the button from the top of the
    // guide.
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(body)), 0);
    draw();
    ASSERT_TRUE(tabTo(part("installButton")));
    EXPECT_TRUE(wholeInSight(part("installButton")));
}

// The refusal of a wrong folder appears below the install button; in a short window the card scrolls so
// that it shows.
TEST_F(SkillsCardTest, AnInstallErrorInAShortWindowIsScrolledIntoSight) {
    const test::TemporaryFolder home;
    ASSERT_NO_FATAL_FAILURE(openTheTallestGuideInAShortWindow());
    GtkWidget* body = gtk_widget_get_ancestor(GTK_WIDGET(view), GTK_TYPE_SCROLLED_WINDOW);
    wheelDown(body);
    // The button is in sight before the press, so the scrolling that follows is the answer to the
    // error.
    ASSERT_TRUE(wholeInSight(part("installButton")));

    chooser->answer = home.path() / "Desktop"; // not a skills folder
    press("installButton");
    waitIdle();
    draw();
    ASSERT_TRUE(shown("errorRow"));
    EXPECT_NE(text("errorLabel").find(".agents/skills"), std::string::npos) << text("errorLabel");
    // The card scrolls once it has laid out the error, however many frames a loaded machine takes.
    EXPECT_TRUE(test::iterateUntil([&] { return wholeInSight(part("errorLabel")); }, test::limits::view));
    // The scroll must go no further than the error needs, so the button just pressed stays in
    // sight above it.
    EXPECT_TRUE(wholeInSight(part("installButton")));
}

} // namespace
} // namespace ostrel
