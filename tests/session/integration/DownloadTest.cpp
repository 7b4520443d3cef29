// Saving the site's files with the real web engine: what is saved, what is refused, what a cancelled or
// broken download leaves behind, and the quit guard while a file is still coming.
#include <fstream>
#include <iterator>

#include "Browser.h"
#include "DownloadRoutes.h"
#include "downloads/SaveDialog.h"
#include "support/TemporaryFolder.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
using State = Transfers::Item::State;

// Runs downloads from the local site through the engine and the application's own fetch, then
// checks the record, the notice and the files on disk. A test usually opens the downloads page,
// starts a transfer by a click, a script or session.open, and waits in ended() or heldAndSaving()
// for its record in Transfers::shared(). The fixture answers the destination question through
// browser.chooseDestination, unless useTheRealSaveDialogIn puts GTK's dialog there. The browser,
// its site and the transfer list outlive a test, so request counts are compared with earlier ones
// and the list is cleared before a further download.
GtkFileChooser* openSaveDialog() {
    GtkWindow* found =
        Browser::toplevel([](GtkWindow* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); });
    return found != nullptr ? GTK_FILE_CHOOSER(found) : nullptr;
}

// Gives each test an empty folder, an empty transfer list and an automatic answer to the
// destination question, and takes its hooks off the shared browser afterwards.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        Transfers::shared().cancelAllAndClear();
        // Counts the engine's downloads that end, whatever the application does with their signals.
        g_signal_connect(browser.network(), "download-started",
                         G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
                             g_signal_connect_swapped(
                                 download, "finished",
                                 G_CALLBACK(+[](gpointer data) { ++*static_cast<int*>(data); }), data);
                         }),
                         &engineEnded);
        // The question is answered with a file in the test's folder under the name it offered.
        browser.chooseDestination = [this](Workspace&, const std::string& name, Transfers::Answer answer) {
            asked.push_back(name);
            answer(chosen.value_or(folder.path() / name));
            if (afterAnswer) {
                afterAnswer();
            }
        };
    }
    void TearDown() override {
        // The network session outlives the fixture, so its handler must go before engineEnded
        // does; the data pointer is what identifies it.
        g_signal_handlers_disconnect_by_data(browser.network(), &engineEnded);
        // Transfers are stopped while the hooks are still in place. The destination callback
        // captures this fixture and is dropped before the fixture is destroyed.
        Transfers::shared().cancelAllAndClear();
        browser.chooseDestination = nullptr;
        browser.closeAll();
    }

    std::shared_ptr<Workspace> openDownloads() { return browser.openOnPath("/community/downloads"); }

    // Starts a download of report.md through the real save dialog, into the downloads folder where a
    // report.md is already kept, and gives the dialog once it shows that folder.
    // Makes `downloads` the user's download folder and asks through the real save dialog.
    void useTheRealSaveDialogIn(const std::filesystem::path& downloads) {
        std::filesystem::path config = g_get_user_config_dir();
        std::filesystem::create_directories(config);
        // GLib reads the download folder from this file. The temporary stream closes at the end of
        // the statement, so the text is on disk before the cache is reloaded; without the reload
        // GLib would keep the folder it looked up earlier.
        std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
        g_reload_user_special_dirs_cache();
        // Replaces the automatic answer from SetUp, so names are no longer recorded in asked and
        // afterAnswer is not called. TearDown removes this callback like the other.
        browser.chooseDestination = [](Workspace& owner, const std::string& name, Transfers::Answer answer) {
            auto* window = dynamic_cast<WindowPresenter*>(owner.window().get());
            SaveDialog::ask(window != nullptr ? window->gtkWindow() : nullptr, name, std::move(answer));
        };
    }

    // The dialog comes back through the reference because a function using ASSERT must return
    // void. A failed assertion leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE before they use the pointer.
    void askToSaveAReportThatExists(Workspace& session, GtkFileChooser*& dialog) {
        useTheRealSaveDialogIn(folder.path());
        std::ofstream(folder.path() / "report.md") << "kept";
        session.open(*Site::online().url("/downloads/file?bytes=10&name=report.md"));
        ASSERT_TRUE(Browser::until([&] { return (dialog = openSaveDialog()) != nullptr; }));
        ASSERT_TRUE(Browser::until([&] {
            g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(dialog);
            return current != nullptr;
        }));
    }

    // The drawn button of the window's chrome whose tooltip is `text`.
    static GtkWidget* toolButton(Workspace& session, const char* text) {
        auto* window = dynamic_cast<WindowPresenter*>(session.window().get());
        // A lambda cannot call itself by name, hence the std::function. The search is depth first
        // and returns the first match, or null when no button with that tooltip can be drawn.
        std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* widget) -> GtkWidget* {
            if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_widget_get_tooltip_text(widget), text) == 0 &&
                gtk_widget_is_drawable(widget)) {
                return widget;
            }
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
                 child = gtk_widget_get_next_sibling(child)) {
                if (GtkWidget* found = find(child)) {
                    return found;
                }
            }
            return nullptr;
        };
        return window != nullptr ? find(GTK_WIDGET(window->gtkWindow())) : nullptr;
    }

    // The script yields an optional that is empty on an error, so a missing element fails the
    // comparison with true and does not pass unnoticed.
    void click(Workspace& session, const std::string& id) {
        ASSERT_EQ(Browser::script(session, "document.getElementById('" + id + "').click(); return true;"),
                  true);
    }

    // The newest record once it has ended; a test that starts several downloads clears the list before
    // each, so that the one before does not answer for it.
    std::shared_ptr<Transfers::Item> ended() {
        // The newest record stands at the front. If the wait runs out, the failure is recorded and
        // the front record is still returned, or null when there is none, so tests check the
        // pointer before using it.
        EXPECT_TRUE(Browser::until([] {
            const auto& items = *Transfers::shared().items();
            return !items.empty() && !items.front()->running();
        })) << "no download ended";
        const auto& items = *Transfers::shared().items();
        return items.empty() ? nullptr : items.front();
    }

    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives its entries in no fixed order, so they are sorted to be
        // comparable with an expected list. Hidden files are included, which is how partial files
        // are noticed.
        std::ranges::sort(names);
        return names;
    }

    // The names in the test's folder once every download has ended and the hidden files of
    // the ended ones are gone (its own cleanup may follow the record's end).
    std::vector<std::string> files() {
        // The results of both waits are ignored on purpose of the listing: if a wait runs out, the
        // leftover names are returned and the caller's comparison shows them.
        Browser::until([] { return !Transfers::shared().downloading(); });
        Browser::until([&] {
            return std::ranges::none_of(listing(),
                                        [](const auto& name) { return name.starts_with(".ostrel-"); });
        });
        return listing();
    }

    // Reads the raw bytes without newline translation. A file that cannot be opened gives an empty
    // string, which then fails a comparison with expected content.
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static bool servedBytes(const std::string& content, std::size_t size) {
        if (content.size() != size) {
            return false;
        }
        for (std::size_t i = 0; i < size; ++i) {
            // The cast matters where char is signed: a byte of 200 would be read as -56 and would
            // not equal an expected 200.
            if (static_cast<unsigned char>(content[i]) != testsite::fileByte(i)) {
                return false;
            }
        }
        return true;
    }

    // Waits until a held download is receiving into its chosen file.
    std::shared_ptr<Transfers::Item> heldAndSaving(Workspace& session) {
        session.open(*Site::online().url("/downloads/held"));
        // The state turns to saving before anything need be on disk, so the second wait below
        // looks for the file itself. Tests that cancel or stall the download rely on there being
        // something to clean up.
        EXPECT_TRUE(Browser::until([] {
            const auto& items = *Transfers::shared().items();
            return !items.empty() && items.front()->state() == State::saving;
        }));
        auto item = Transfers::shared().items()->front();
        // The first part has reached the hidden file.
        EXPECT_TRUE(Browser::until([&] { return !listing().empty(); }));
        return item;
    }

    // A held download whose body the application asked again: the first part is in the hidden file and
    // the engine's own download, let go, has ended.
    std::shared_ptr<Transfers::Item> heldAndAskedAgain(Workspace& session) {
        // The count is taken before the download starts, because the engine's download may already
        // have ended while heldAndSaving() is still waiting. Reading it afterwards could miss that
        // end and wait for another.
        int ended = engineEnded;
        auto item = heldAndSaving(session);
        EXPECT_TRUE(Browser::until([&] { return engineEnded > ended; })) << "the engine's download ended";
        EXPECT_EQ(item->state(), State::saving) << "the application's fetch goes on";
        return item;
    }

    Browser& browser = Browser::shared();
    // Number of engine downloads that have finished in this test, failed or not; compared before
    // and after, never reset.
    int engineEnded = 0;
    test::TemporaryFolder folder;
    // Names offered to the automatic answer, in order. An empty list means that the question was
    // never reached.
    std::vector<std::string> asked;
    std::optional<std::filesystem::path> chosen;
    // Runs right after the automatic answer, to change the folder between the check of the
    // destination and the writing of the file.
    std::function<void()> afterAnswer;
};

TEST_F(Download, AttachmentIsSavedByteForByteWithoutLeavingThePage) {
    auto session = openDownloads();
    click(*session, "file");
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(asked, std::vector<std::string>{"data.bin"});
    EXPECT_EQ(item->destination(), folder.path() / "data.bin");
    EXPECT_TRUE(servedBytes(read(folder.path() / "data.bin"), 300000));
    EXPECT_EQ(files(), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(session->notice().value_or(""), "已保存 data.bin");
    // No desktop notification is expected here, since the notice inside the active window already
    // tells the user.
    EXPECT_TRUE(browser.notifications.empty()) << "the window that saved is the active one";
    EXPECT_EQ(item->owner().lock(), session);
    EXPECT_EQ(session->url()->path(), "/community/downloads");
}

// The body is asked again by the application's own client, which must send what the engine sends: a
// member's file without the page's cookie is another file.
TEST_F(Download, AttachmentAskedAgainCarriesThePagesCookies) {
    auto session = openDownloads();
    ASSERT_EQ(Browser::script(*session, "document.cookie = 'member=1; path=/; secure'; return true;"), true);
    // The site counts requests for the whole process, so only the difference means anything: from
    // 0 the count must reach 2, one request by the engine and one by the application's client.
    int before = browser.site().requests("/downloads/member-file");
    session->open(*Site::online().url("/downloads/member-file"));
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(browser.site().requests("/downloads/member-file"), before + 2) << "asked again";
    // The size is 256 * 1024 = 262144 bytes, and every one is compared, so a different file served
    // without the cookie would not pass.
    EXPECT_TRUE(servedBytes(read(folder.path() / "member.bin"), 256 * 1024));
    EXPECT_EQ(files(), std::vector<std::string>{"member.bin"});
}

// When the address does not answer again with the same file, the engine's own response is saved.
TEST_F(Download, AttachmentThatCannotBeAskedAgainIsSavedFromTheFirstResponse) {
    auto session = openDownloads();
    // The random token gives this run an address of its own, apart from those requested earlier
    // from the same site.
    session->open(*Site::online().url("/downloads/once?token=" + std::to_string(g_random_int())));
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_TRUE(servedBytes(read(folder.path() / "once.bin"), 256 * 1024));
    EXPECT_EQ(files(), std::vector<std::string>{"once.bin"});
}

TEST_F(Download, DownloadEndingBehindAnotherWindowSendsANotificationThatPresentsItsWindow) {
    auto first = openDownloads();
    // Read while the first window is the only one, so the first entry of the map is certainly its
    // number. After the second window opens, begin() need not mean the same window.
    auto number = browser.app().sessions().begin()->first;
    auto second = browser.openOnPath("/community/topics");
    // The downloads must end while the other window is active, so the test waits for the
    // activation before it starts them.
    ASSERT_TRUE(Browser::until([&] { return browser.app().active() == second; }));
    first->open(*Site::online().url("/downloads/file?bytes=10"));
    ASSERT_TRUE(ended());
    // Without this, the second ended() would see the first download's finished record and return
    // before the broken one had ended.
    Transfers::shared().clear();
    first->open(*Site::online().url("/downloads/short"));
    ASSERT_TRUE(ended());
    ASSERT_EQ(browser.notifications.size(), 2u);
    EXPECT_EQ(browser.notifications[0].text, "已保存 data.bin");
    EXPECT_EQ(browser.notifications[1].text, "未能保存，请重试");
    ASSERT_EQ(browser.notifications[0].window, number);
    // The action takes the window's number as a 64-bit integer; a variant of another type would
    // not match its parameter. This is the number the notification carried, so the step stands for
    // a click on it.
    g_action_group_activate_action(G_ACTION_GROUP(browser.app().application()), "present-window",
                                   g_variant_new_int64(number));
    EXPECT_TRUE(Browser::until([&] { return browser.app().active() == first; }));
}

TEST_F(Download, SameOriginDownloadLinkIsSavedUnderItsName) {
    auto session = openDownloads();
    click(*session, "link");
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(asked, std::vector<std::string>{"说明.txt"});
    EXPECT_EQ(read(folder.path() / "说明.txt"), "下载说明\n");
}

TEST_F(Download, BlobMadeByTheSitesPageIsSaved) {
    auto session = openDownloads();
    // The content exists only inside the page, as an object URL with no file on the site, so the
    // save depends on the page's own bytes and on the name in the link's download attribute.
    ASSERT_EQ(Browser::script(*session,
                              "const link = document.createElement('a');"
                              "link.href = URL.createObjectURL(new Blob(['页面生成的内容']));"
                              "link.download = '生成.txt'; document.body.append(link); link.click();"
                              "return true;"),
              true);
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(asked, std::vector<std::string>{"生成.txt"});
    EXPECT_EQ(read(folder.path() / "生成.txt"), "页面生成的内容");
}

TEST_F(Download, HostileSuggestedNameStaysInTheChosenFolder) {
    auto session = openDownloads();
    // The name decodes to ../../evil:name.txt. Both parent steps are dropped and the colon becomes
    // an underscore, which leaves evil_name.txt in the chosen folder.
    session->open(*Site::online().url("/downloads/file?bytes=10&name=..%2F..%2Fevil%3Aname.txt"));
    auto item = ended();
    ASSERT_TRUE(item);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "evil_name.txt");
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(files(), std::vector<std::string>{"evil_name.txt"});
}

// A download link is handed to the network process at once: its redirects reach no navigation decision,
// so the address the body came from is checked when the destination is decided.
TEST_F(Download, DownloadLinkRedirectedToAForeignHostFailsWithNothingWritten) {
    auto session = openDownloads();
    int followed = browser.site().requests("/downloads/foreign-file");
    click(*session, "link-foreign");
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::failed);
    EXPECT_TRUE(Browser::until([&] { return browser.site().requests("/downloads/foreign-file") > followed; }))
        << "the hop to the foreign host is followed";
    // The refusal comes before the question, so the user is never asked where to put a file that
    // will not be saved.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(session->notice().value_or(""), "未能保存，请重试");
    EXPECT_TRUE(files().empty());
}

// A page load's redirect is a navigation decision of its own: the hop to the foreign host is refused
// there, before any download exists.
TEST_F(Download, AttachmentRedirectedToAForeignHostIsRefusedAtTheHop) {
    auto session = openDownloads();
    int followed = browser.site().requests("/downloads/foreign-file");
    int redirects = browser.site().requests("/downloads/redirect");
    click(*session, "attachment-foreign");
    // The first wait proves that the redirecting address was really requested. Without it, the
    // unchanged count for the foreign file below could just mean that the click did nothing.
    ASSERT_TRUE(Browser::until([&] { return browser.site().requests("/downloads/redirect") > redirects; }));
    ASSERT_TRUE(Browser::until([&] { return session->notice() == "此链接未在应用内打开"; }));
    EXPECT_EQ(browser.site().requests("/downloads/foreign-file"), followed);
    EXPECT_TRUE(Transfers::shared().items()->empty());
    // The address shows the refused hop only until the load has failed.
    EXPECT_TRUE(Browser::until([&] { return session->url()->path() == "/community/downloads"; }));
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, AttachmentRedirectedWithinTheSiteIsSaved) {
    auto session = openDownloads();
    click(*session, "attachment-site");
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    // The address that was clicked differs from the one that served the body; the saved name and
    // the 2000 bytes are those of the final response.
    EXPECT_TRUE(servedBytes(read(folder.path() / "site.bin"), 2000));
}

// A file chosen in the dialog that exists, and one that appears after the check but before the body is
// written (the race that only the no-replace rename closes), stay as they were.
TEST_F(Download, AFileAlreadyThereIsNeverReplaced) {
    auto session = openDownloads();
    auto mine = folder.path() / "data.bin";
    for (bool beforeTheDialog : {true, false}) {
        SCOPED_TRACE(beforeTheDialog ? "existing when chosen" : "created after the check");
        // Removes the file left by the first round, so that in the second round the name is free
        // when it is chosen.
        std::filesystem::remove(mine);
        Transfers::shared().clear();
        if (beforeTheDialog) {
            std::ofstream(mine) << "mine";
            afterAnswer = nullptr;
        } else {
            // Creates the file just after the destination was accepted, so the earlier existence
            // check has passed and only the final step can still protect it.
            afterAnswer = [&] { std::ofstream(mine) << "mine"; };
        }
        click(*session, "file");
        auto item = ended();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->state(), State::failed);
        EXPECT_EQ(session->notice().value_or(""), "同名文件已存在，请选择新文件名");
        // Just the user's own file may remain: the hidden file that held the downloaded bytes has
        // to be gone after the failure too.
        EXPECT_EQ(files(), std::vector<std::string>{"data.bin"});
        EXPECT_EQ(read(mine), "mine");
    }
}

TEST_F(Download, CancellingARunningDownloadLeavesNoFile) {
    auto session = openDownloads();
    auto item = heldAndSaving(*session);
    // Cancelling is expected to work within the call, so the checks that follow do not run the
    // main loop first.
    Transfers::shared().cancel(item);
    // At once, not after the engine's own cleanup, which never comes when the application quits.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_EQ(item->state(), State::cancelled);
    EXPECT_FALSE(Transfers::shared().downloading());
    EXPECT_TRUE(files().empty());
    // A cancel is the user's own choice and leaves no notice, unlike a failure.
    EXPECT_EQ(session->notice().value_or(""), "");
}

// Each way a running download fetched again is stopped: the engine's download was let go when the
// application's own fetch began writing, and must not be cancelled a second time.
TEST_F(Download, CancelButtonStopsADownloadAskedAgainAndLeavesNoFile) {
    auto session = openDownloads();
    auto item = heldAndAskedAgain(*session);
    session->show(Panel::downloads);
    GtkWidget* cancel = nullptr;
    // The predicate stores the button it finds, since the panel may need some frames before its
    // buttons can be drawn.
    ASSERT_TRUE(Browser::until([&] { return (cancel = toolButton(*session, "取消下载")) != nullptr; }));
    g_signal_emit_by_name(cancel, "clicked");
    EXPECT_EQ(item->state(), State::cancelled);
    EXPECT_TRUE(files().empty());
    // Stopping the download must not take its window along.
    EXPECT_FALSE(session->closed());
}

TEST_F(Download, StallStopsADownloadAskedAgainAndLeavesNoFile) {
    auto session = openDownloads();
    auto item = heldAndAskedAgain(*session);
    // Only the hand-driven clock moves, by the full stall limit at once, so no real waiting is
    // needed. The state is read directly because the timeout runs inside advance().
    browser.clock().advance(Transfers::stallTimeout);
    EXPECT_EQ(item->state(), State::failed);
    EXPECT_EQ(session->notice().value_or(""), "未能保存，请重试");
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, AccountChangeInAnotherWindowStopsADownloadAskedAgainAndLeavesNoFile) {
    // This window signs in first, so that the later sign-in under another name is a change of
    // account and not a first sign-in.
    auto reporting = browser.openOnPath("/account/sign-in?as=alice&return=/community/messages");
    auto session = openDownloads();
    auto item = heldAndAskedAgain(*session);
    reporting->open(*Site::online().url("/account/sign-in?as=bob&return=/community/messages"));
    // The record is waited for, and not the reporting window's page, since the effect under test
    // happens in the other window's transfer.
    ASSERT_TRUE(Browser::until([&] { return !item->running(); }));
    EXPECT_EQ(item->state(), State::cancelled);
    EXPECT_TRUE(files().empty());
    // The account change also sends the downloading window away from its page, to the discover
    // page.
    EXPECT_TRUE(Browser::until([&] { return session->url()->path() == "/community/discover"; }));
}

TEST_F(Download, QuitStopsADownloadAskedAgainAndLeavesNoFile) {
    auto session = openDownloads();
    auto item = heldAndAskedAgain(*session);
    browser.app().quit();
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = Browser::openQuestion()) != nullptr; }));
    // The response named second is the one that quits; first keeps the download.
    Browser::choose(question, "second");
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
    EXPECT_EQ(item->state(), State::cancelled);
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, BrokenBodiesFailWithNoPartialFile) {
    auto session = openDownloads();
    // One body is shorter than announced, the other is cut in the middle of a chunked transfer.
    // Both must count as failures, because the bytes received so far would look like a complete
    // file.
    for (const char* path : {"/downloads/short", "/downloads/chunked-cut"}) {
        Transfers::shared().clear();
        session->open(*Site::online().url(path));
        auto item = ended();
        ASSERT_TRUE(item) << path;
        EXPECT_EQ(item->state(), State::failed) << path;
        EXPECT_EQ(session->notice().value_or(""), "未能保存，请重试") << path;
        EXPECT_TRUE(files().empty()) << path;
    }
}

TEST_F(Download, StalledBodyFailsAfterAMinuteWithNoPartialFile) {
    auto session = openDownloads();
    auto item = heldAndSaving(*session);
    // Tests both sides of the limit: one millisecond before it the download still runs, and the
    // next millisecond, which makes exactly stallTimeout in total, ends it.
    browser.clock().advance(Transfers::stallTimeout - 1ms);
    EXPECT_TRUE(item->running());
    browser.clock().advance(1ms);
    EXPECT_EQ(item->state(), State::failed);
    EXPECT_EQ(session->notice().value_or(""), "未能保存，请重试");
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, QuitWithARunningDownloadAsksAndQuitsOnlyAfterQuit) {
    auto session = openDownloads();
    auto item = heldAndSaving(*session);
    browser.app().quit();
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = Browser::openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "仍有文件正在下载");
    Browser::choose(question, "first");
    // The first question has to be gone before quit() is called again. Otherwise the next
    // openQuestion() could return the old dialog and the second answer would go to it.
    ASSERT_TRUE(Browser::until([] { return Browser::openQuestion() == nullptr; }));
    EXPECT_EQ(browser.app().sessions().size(), 1u);
    // Declining must leave everything as it was, the window as well as the transfer.
    EXPECT_TRUE(item->running());

    browser.app().quit();
    ASSERT_TRUE(Browser::until([&] { return (question = Browser::openQuestion()) != nullptr; }));
    Browser::choose(question, "second");
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
    EXPECT_EQ(item->state(), State::cancelled);
    EXPECT_TRUE(files().empty());
}

TEST_F(Download, QuitWithNoWindowOpenStillAsksAboutARunningDownload) {
    auto session = openDownloads();
    auto item = heldAndSaving(*session);
    browser.closeAll();
    // Drops the test's own reference as well, so that the download cannot be running merely
    // because this variable keeps the session alive.
    session.reset();
    ASSERT_TRUE(item->running()) << "closing the window does not stop its download";
    browser.app().quit();
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = Browser::openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "仍有文件正在下载");
    EXPECT_STREQ(adw_message_dialog_get_body(question), "现在退出将中断下载。");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "first"), "继续下载");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "second"), "退出");
    Browser::choose(question, "first");
    ASSERT_TRUE(Browser::until([] { return Browser::openQuestion() == nullptr; }));
    // The download is still running when the test ends; TearDown cancels it.
    EXPECT_TRUE(item->running());
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// Matches the visible label, where toolButton matches the tooltip. A button without a text label
// gives null, which g_strcmp0 accepts and treats as different.
GtkWidget* findButton(GtkWidget* widget, const char* label) {
    if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0) {
        return widget;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findButton(child, label)) {
            return found;
        }
    }
    return nullptr;
}

TEST_F(Download, SaveDialogOffersTheCleanedNameInTheDownloadFolderOnTheOwnersWindow) {
    auto downloads = folder.path() / "下载";
    std::filesystem::create_directories(downloads);
    std::filesystem::path config = g_get_user_config_dir();
    // Guards the machine the test runs on: the next step overwrites user-dirs.dirs in the
    // configuration folder, so the test stops here unless that folder lies under the temporary
    // one.
    ASSERT_TRUE(config.string().starts_with(std::filesystem::temp_directory_path().string())) << config;
    useTheRealSaveDialogIn(downloads);
    auto session = openDownloads();
    session->open(*Site::online().url("/downloads/file?bytes=10&name=..%2F..%2Fevil%3Aname.txt"));
    GtkFileChooser* dialog = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (dialog = openSaveDialog()) != nullptr; }));
    // The dialog takes its folder once it has read it.
    ASSERT_TRUE(Browser::until([&] {
        g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(dialog);
        return current != nullptr;
    }));
    EXPECT_EQ(gtk_file_chooser_get_action(dialog), GTK_FILE_CHOOSER_ACTION_SAVE);
    // GTK hands over a new string and a new folder reference; the auto macros release them on
    // every way out, including a failed ASSERT.
    g_autofree char* name = gtk_file_chooser_get_current_name(dialog);
    EXPECT_STREQ(name, "evil_name.txt");
    g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(dialog);
    g_autofree char* path = current != nullptr ? g_file_get_path(current) : nullptr;
    // A folder without a local path gives null, and building a std::string from null is undefined,
    // so it becomes an empty text that fails the comparison.
    EXPECT_EQ(std::string(path != nullptr ? path : ""), downloads.string());
    EXPECT_TRUE(gtk_file_chooser_get_create_folders(dialog));
    EXPECT_NE(findButton(GTK_WIDGET(dialog), "保存"), nullptr);
    auto* window = dynamic_cast<WindowPresenter*>(session->window().get());
    // The dialog must belong to the window that asked, so that it stays above it and blocks that
    // window and not another one.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window->gtkWindow());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));

    // Stands for a click on the save button and takes the offered name unchanged.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(item->destination(), downloads / "evil_name.txt");
    EXPECT_TRUE(servedBytes(read(downloads / "evil_name.txt"), 10));
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST_F(Download, SaveDialogIsTitledAndOffersAFreeName) {
    auto session = openDownloads();
    GtkFileChooser* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(askToSaveAReportThatExists(*session, dialog));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "保存“report.md”");
    g_autofree char* offered = gtk_file_chooser_get_current_name(dialog);
    // report.md is already in the folder, so the first free number, 2, goes before the extension.
    EXPECT_STREQ(offered, "report (2).md");

    // The offered name is taken as it stands: the existing file keeps its bytes.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(item->destination(), folder.path() / "report (2).md");
    EXPECT_EQ(read(folder.path() / "report.md"), "kept");
}

// Choosing the name of a file that exists replaces nothing: the question comes again in the same folder,
// says why, and offers a free name; that answer is saved.
TEST_F(Download, ChoosingAnExistingNameAsksAgainWithAFreeName) {
    auto session = openDownloads();
    GtkFileChooser* first = nullptr;
    ASSERT_NO_FATAL_FAILURE(askToSaveAReportThatExists(*session, first));
    // Types the taken name over the free one that was offered, which is the only way to reach the
    // conflict from this dialog.
    gtk_file_chooser_set_current_name(first, "report.md");
    gtk_dialog_response(GTK_DIALOG(first), GTK_RESPONSE_ACCEPT);
    // GTK's own question whether to replace the file comes first; saying yes replaces nothing.
    GtkWindow* replace = nullptr;
    // Message dialogs are told apart from the file chooser by type, and the visibility check
    // passes over one that exists but is not shown.
    ASSERT_TRUE(Browser::until([&] {
        replace = Browser::toplevel([](GtkWindow* window) {
            return GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window));
        });
        return replace != nullptr;
    }));
    gtk_dialog_response(GTK_DIALOG(replace), GTK_RESPONSE_ACCEPT);

    GtkFileChooser* again = nullptr;
    ASSERT_TRUE(Browser::until([&] {
        // The first chooser may still exist at this point and has the same type. The title, which
        // differs between the two, keeps the test from answering the old dialog, as
        // openSaveDialog() might.
        GtkWindow* found = Browser::toplevel([](GtkWindow* window) {
            return GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
                   g_strcmp0(gtk_window_get_title(window), "“report.md”已存在，请选择新文件名") == 0;
        });
        again = found != nullptr ? GTK_FILE_CHOOSER(found) : nullptr;
        return again != nullptr;
    }));
    ASSERT_TRUE(Browser::until([&] {
        g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(again);
        return current != nullptr;
    }));
    g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(again);
    g_autofree char* path = g_file_get_path(current);
    EXPECT_EQ(std::string(path != nullptr ? path : ""), folder.path().string());
    g_autofree char* offered = gtk_file_chooser_get_current_name(again);
    EXPECT_STREQ(offered, "report (2).md");
    // Checked before the second answer, to show that agreeing to replace in GTK's question did not
    // touch the file.
    EXPECT_EQ(read(folder.path() / "report.md"), "kept");

    gtk_dialog_response(GTK_DIALOG(again), GTK_RESPONSE_ACCEPT);
    auto item = ended();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->state(), State::saved);
    EXPECT_EQ(item->destination(), folder.path() / "report (2).md");
    EXPECT_EQ(read(folder.path() / "report.md"), "kept");
    // Ten served bytes went to the new name, while the old file still holds its four, so the
    // content landed in the right one.
    EXPECT_TRUE(servedBytes(read(folder.path() / "report (2).md"), 10));
}

// Calls the naming rule directly, without a browser or a dialog. The process number in the
// folder's name keeps test processes that run at the same time apart.
TEST(SaveDialogName, TakesTheFirstFreeNumber) {
    const auto folder = std::filesystem::temp_directory_path() / ("ostrel-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.md", "a (2).md", "b.tar.gz", "c", ".hidden"})
        std::ofstream(folder / name) << "x";
    struct Case {
        const char* name;
        const char* free;
    };
    // Traces of the rule: a.md and a (2).md are taken, so 3 is next; new.md is free and stays as
    // it is; b.tar.gz gets its number before the whole .tar.gz; c has no extension, so the number
    // goes at the end.
    for (const auto& [name, free] : {Case{"a.md", "a (3).md"}, Case{"new.md", "new.md"},
                                     Case{"b.tar.gz", "b (2).tar.gz"}, Case{"c", "c (2)"}}) {
        // An EXPECT lets the remaining cases run and the folder be removed after a failure, where
        // an ASSERT would leave both undone.
        EXPECT_EQ(SaveDialog::freeName(folder, name), free) << name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ostrel::testing
