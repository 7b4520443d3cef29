// The download list's rules: name cleaning, the record bound, how records end and what each end says.
#include <fstream>

#include <gtest/gtest.h>

#include "Doubles.h"
#include "downloads/Transfers.h"
#include "support/TemporaryFolder.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
using State = Transfers::Item::State;

// What the engine was answered: nothing yet, no destination, or a path.
using Given = std::optional<std::optional<std::filesystem::path>>;
// Building in place fills the outer optional and leaves the inner one empty: answered, but without
// a path. A default Given is empty outside, meaning not answered yet, so the two compare unequal.
const Given noDestination{std::in_place};

// Stands in for the engine's download and counts how often it is told to cancel, so tests can tell
// a record that merely ended from one that also stopped its transfer.
struct RecordingDownload final : Transfers::Download {
    int cancels = 0;
    void cancel() override { ++cancels; }
};

// A save question held open, with the callback that answers it, so a test can let other things
// happen before the choice is made.
struct Question {
    std::string name;
    Transfers::Answer answer;
};

// Drives Transfers without a dialog or a real clock. The choose service only stores its question,
// the ended service collects the texts it is given, and time is the harness's scheduler, which the
// tests advance by hand.
class TransfersTest : public ::testing::Test {
protected:
    TransfersTest() {
        Transfers::Services services;
        services.choose = [this](Workspace&, const std::string& name, Transfers::Answer answer) {
            questions.push_back({name, std::move(answer)});
        };
        services.scheduler = harness.scheduler;
        services.ended = [this](Workspace&, const std::string& text) { ended.push_back(text); };
        transfers.setServices(std::move(services));
    }

    // Adds a record for a new download, which becomes front(). The returned object is what later
    // calls pass to name that record, so a test keeps it when it wants to end the download or
    // count its cancels.
    std::shared_ptr<RecordingDownload> start() {
        auto download = std::make_shared<RecordingDownload>();
        transfers.add(download, harness.session);
        return download;
    }

    // Starts a download and answers its save question with `path`; returns the answer the engine got.
    Given save(const std::shared_ptr<RecordingDownload>& download, std::optional<std::filesystem::path> path,
               const std::string& from = "/files/a.txt") {
        Given given;
        transfers.decideDestination(*download, harness.session->site().url(from), "a.txt",
                                    [&](std::optional<std::filesystem::path> chosen) { given = chosen; });
        // A refusal answers at once and asks nothing, so there is no question to take. The check
        // of `given` also keeps a question left open by an earlier download from being answered by
        // mistake.
        if (!questions.empty() && !given) {
            // Taken out of the list before it is answered, so the callback does not run from
            // inside a vector that it could lead to being changed.
            auto question = std::move(questions.back());
            questions.pop_back();
            question.answer(std::move(path));
        }
        return given;
    }

    // The newest record is first. The pointer is returned by value, so the record stays usable
    // even if the list drops it.
    std::shared_ptr<Transfers::Item> front() const { return transfers.items()->front(); }
    std::string notice() const { return harness.session->notice().value_or(""); }

    Harness harness;
    Transfers transfers;
    std::vector<Question> questions;
    std::vector<std::string> ended;
    test::TemporaryFolder folder;
};

// Only what follows the last slash counts, while a backslash or colon is replaced:
// "C:\Users\x.exe" has three such characters and becomes "C__Users_x.exe". A leading dot or
// nothing left gives the default name. Spaces at the ends are trimmed, the ideographic one
// included, but a final line break becomes an underscore, as control characters do. Direction
// marks are replaced too, since they can make an extension look like another.
TEST(TransferNames, CleaningKeepsTheNameInsideTheChosenFolder) {
    struct Case {
        const char* suggested;
        const char* cleaned;
    };
    const Case cases[] = {
        {"../../evil:name.txt", "evil_name.txt"},
        {"报告.pdf", "报告.pdf"},
        {"/etc/passwd", "passwd"},
        {"folder/", "folder"},
        {"C:\\Users\\x.exe", "C__Users_x.exe"},
        {".bashrc", "维莫奥屿下载"},
        {"..", "维莫奥屿下载"},
        {"   ", "维莫奥屿下载"},
        {"", "维莫奥屿下载"},
        {"  name.txt \u3000", "name.txt"},
        {"invoice\u202Etxt.exe", "invoice_txt.exe"},
        {"a\u202Ab\u202Bc\u202Cd\u202De", "a_b_c_d_e"},
        {"a\u2066b\u2067c\u2068d\u2069e", "a_b_c_d_e"},
        {"line\nbreak\tand\x01"
         "bell.txt",
         "line_break_and_bell.txt"},
        {"name.txt\n", "name.txt_"},
        {"zero\u200Bwidth", "zero_width"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Transfers::cleanName(c.suggested), c.cleaned) << c.suggested;
    }
}

// A file system takes names of at most 255 bytes: longer ones lose whole characters before the
// extension, which stays.
TEST(TransferNames, LongNamesAreCutToWholeCharactersWithin255Bytes) {
    struct Case {
        std::string suggested;
        std::string cleaned;
    };
    const std::string han = "报"; // three bytes
    auto times = [](const std::string& part, int count) {
        std::string made;
        for (int i = 0; i < count; ++i) {
            made += part;
        }
        return made;
    };
    // The extension's bytes come off the limit first: ".pdf" leaves 251 for the letters. With
    // ".txt" the same 251 hold 83 characters of three bytes, 253 bytes in all, as an 84th would
    // make 256. Without an extension 85 fit exactly. Flags take eight bytes, so 31 make 248 and
    // one more would pass the limit. The 40 letters after the last dot are too long to be kept as
    // an extension, so that name is simply cut at its end.
    const Case cases[] = {
        {times("a", 255), times("a", 255)},
        {times("a", 300) + ".pdf", times("a", 251) + ".pdf"},
        {times(han, 100) + ".txt", times(han, 83) + ".txt"},
        {times(han, 100), times(han, 85)},
        // A flag is two code points of four bytes each: it stays whole or goes.
        {times("\U0001F1E8\U0001F1F3", 40), times("\U0001F1E8\U0001F1F3", 31)},
        {times("b", 300) + "." + times("c", 40), times("b", 255)},
    };
    for (const auto& c : cases) {
        auto cleaned = Transfers::cleanName(c.suggested);
        EXPECT_EQ(cleaned, c.cleaned) << c.suggested.size() << " bytes";
        EXPECT_LE(cleaned.size(), 255u);
    }
}

TEST(TransferStates, TextsAreTheListsAndOnlyThoseBuildAState) {
    EXPECT_EQ(Transfers::Item::text(State::choosing), "选择保存位置");
    EXPECT_EQ(Transfers::Item::text(State::saving), "正在下载");
    EXPECT_EQ(Transfers::Item::text(State::saved), "已保存");
    EXPECT_EQ(Transfers::Item::text(State::cancelled), "已取消");
    EXPECT_EQ(Transfers::Item::text(State::failed), "未能保存，请重试");
    // Going from state to text and back shows that no two states share a text.
    for (auto state : {State::choosing, State::saving, State::saved, State::cancelled, State::failed}) {
        EXPECT_EQ(Transfers::Item::state(Transfers::Item::text(state)), state);
    }
    // The match is exact: neither an English state name nor a text with a trailing space is
    // accepted.
    EXPECT_EQ(Transfers::Item::state("saved"), std::nullopt);
    EXPECT_EQ(Transfers::Item::state("已保存 "), std::nullopt);
}

TEST_F(TransfersTest, NewRecordComesFirstWithItsInitialValues) {
    start();
    auto second = start();
    ASSERT_EQ(transfers.items()->size(), 2u);
    const auto& item = *front();
    EXPECT_EQ(item.state(), State::choosing);
    // A placeholder, held until the engine suggests a name in decideDestination().
    EXPECT_EQ(item.name(), "文件");
    EXPECT_FALSE(item.destination());
    EXPECT_TRUE(item.running());
    EXPECT_EQ(item.owner().lock(), harness.session);
    EXPECT_EQ(item.site(), harness.session->site());
    EXPECT_EQ(item.id().size(), 36u);
    EXPECT_NE(item.id(), transfers.items()->back()->id());
    // A record still waiting for its save location already counts as running.
    EXPECT_EQ(*transfers.runningCount(), 2u);
}

TEST_F(TransfersTest, FiftyEndedAndOneNewDropsTheOldestEnded) {
    for (int i = 0; i < 50; ++i) {
        transfers.failed(*start());
    }
    // Holding the pointer keeps the dropped record alive, so the search below compares against a
    // live object.
    auto oldest = transfers.items()->back();
    start();
    ASSERT_EQ(transfers.items()->size(), 50u);
    EXPECT_TRUE(front()->running());
    EXPECT_EQ(std::ranges::count(*transfers.items(), oldest), 0);
}

TEST_F(TransfersTest, FiftyOneRunningDropNone) {
    for (int i = 0; i < 51; ++i) {
        start();
    }
    // The bound of 50 gives way here, because running records are not dropped to meet it.
    EXPECT_EQ(transfers.items()->size(), 51u);
    EXPECT_EQ(*transfers.runningCount(), 51u);
}

TEST_F(TransfersTest, RecordsThatEndedTogetherAreTrimmedToTheBoundAtTheNextDownload) {
    std::vector<std::shared_ptr<RecordingDownload>> downloads;
    for (int i = 0; i < 60; ++i) {
        downloads.push_back(start());
    }
    for (const auto& download : downloads) {
        transfers.failed(*download);
    }
    // This would make 61 records, 60 of them ended, so one new download has to drop eleven rather
    // than just one.
    start();
    EXPECT_EQ(transfers.items()->size(), 50u);
}

TEST_F(TransfersTest, ClearKeepsRunningRecordsInTheirOrder) {
    auto a = start();
    auto b = start();
    auto c = start();
    transfers.finished(*b);
    // The list runs newest first: c at 0, b at 1, a at 2. With b finished, c and a must remain in
    // that order.
    auto running = std::vector{transfers.items()->at(0), transfers.items()->at(2)};
    int told = 0;
    auto watch = transfers.items().observe([&](const Transfers::Items&) { ++told; });
    transfers.clear();
    EXPECT_EQ(*transfers.items(), running);
    // One call means that observing does not call back by itself and that clear() publishes its
    // result as a single change.
    EXPECT_EQ(told, 1);
}

TEST_F(TransfersTest, RecordEndsOnce) {
    auto download = start();
    ASSERT_EQ(save(download, folder.path() / "a.txt"), Given(folder.path() / "a.txt"));
    transfers.finished(*download);
    // The first end wins. The later failure and cancel must leave the state, the engine's download
    // and the reported texts as they are.
    transfers.failed(*download);
    transfers.cancel(front());
    EXPECT_EQ(front()->state(), State::saved);
    EXPECT_FALSE(front()->running());
    EXPECT_EQ(download->cancels, 0);
    EXPECT_EQ(ended, std::vector<std::string>{"已保存 a.txt"});
}

TEST_F(TransfersTest, EachEndSaysItsNotice) {
    auto saved = start();
    save(saved, folder.path() / "报告.pdf");
    transfers.finished(*saved);
    EXPECT_EQ(notice(), "已保存 报告.pdf");

    transfers.failed(*start());
    EXPECT_EQ(notice(), "未能保存，请重试");

    // Lets the failure's notice run out first; otherwise it would still be standing when the
    // cancelled download is checked for silence.
    harness.scheduler->advance(Workspace::noticeDuration);
    auto cancelled = start();
    transfers.cancel(front());
    EXPECT_EQ(cancelled->cancels, 1);
    EXPECT_EQ(front()->state(), State::cancelled);
    EXPECT_EQ(notice(), "") << "a cancelled download says nothing";
    // The ended service hears the same two texts as the window and nothing for the cancel.
    EXPECT_EQ(ended, (std::vector<std::string>{"已保存 报告.pdf", "未能保存，请重试"}));
}

TEST_F(TransfersTest, ChosenFileStartsSavingUnderItsName) {
    auto download = start();
    int changes = 0;
    // Counts changes to see that related values move together: the suggested name is one change,
    // and the answer, which sets state, name and destination, is only one more.
    auto watch = front()->observe([&] { ++changes; });
    Given given;
    // Called directly instead of through save(), so that the record can be examined while its
    // question is still open.
    transfers.decideDestination(*download, harness.session->site().url("/files/x"), "../../evil:name.txt",
                                [&](auto chosen) { given = chosen; });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].name, "evil_name.txt");
    EXPECT_EQ(front()->name(), "evil_name.txt");
    EXPECT_EQ(changes, 1);
    questions[0].answer(folder.path() / "renamed.txt");
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, folder.path() / "renamed.txt");
    EXPECT_EQ(front()->state(), State::saving);
    EXPECT_EQ(front()->name(), "renamed.txt");
    EXPECT_EQ(front()->destination(), folder.path() / "renamed.txt");
    EXPECT_EQ(changes, 2);
}

TEST_F(TransfersTest, ExistingFileIsNeverReplacedAndTheNoticeSaysWhy) {
    auto existing = folder.path() / "a.txt";
    std::ofstream(existing) << "mine";
    auto download = start();
    // The path is refused after the user has chosen it, so the engine must still be answered, here
    // with no destination.
    EXPECT_EQ(save(download, existing), noDestination) << "no destination";
    EXPECT_EQ(front()->state(), State::failed);
    EXPECT_FALSE(front()->destination());
    EXPECT_EQ(notice(), "同名文件已存在，请选择新文件名");
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");

    auto link = folder.path() / "dangling";
    // A check that follows links would report this path as free, because its target is missing.
    // The link itself has to be looked at.
    std::filesystem::create_symlink(folder.path() / "nowhere", link);
    save(start(), link);
    EXPECT_EQ(front()->state(), State::failed) << "a dangling link counts as a file";
}

TEST_F(TransfersTest, RefusedBeforeTheQuestion) {
    struct Case {
        const char* why;
        std::optional<Url> response;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no response address", std::nullopt, [] {}},
        {"foreign host", Url::parse("https://elsewhere.example/a.txt"), [] {}},
        {"window gone", harness.session->site().url("/a.txt"),
         [this] { harness.session->setWindow(nullptr); }},
        {"session closed", harness.session->site().url("/a.txt"), [this] { harness.session->close(); }},
    };
    // What prepare() does to the session lasts into the following cases, so those that need an
    // intact session come first. In each case the engine gets its answer at once, without a
    // question.
    for (const auto& c : cases) {
        auto download = start();
        c.prepare();
        Given given;
        transfers.decideDestination(*download, c.response, "a.txt", [&](auto chosen) { given = chosen; });
        EXPECT_EQ(given, noDestination) << c.why;
        EXPECT_TRUE(questions.empty()) << c.why;
        EXPECT_EQ(front()->state(), State::failed) << c.why;
    }
}

TEST_F(TransfersTest, CancelledQuestionCancelsQuietly) {
    auto download = start();
    // No path means the user dismissed the question: the record is cancelled, not failed, and so
    // no notice appears.
    EXPECT_EQ(save(download, std::nullopt), noDestination);
    EXPECT_EQ(front()->state(), State::cancelled);
    EXPECT_EQ(notice(), "");
    // A relative path is handled like a dismissed question, not like a failed save.
    save(start(), std::filesystem::path("relative.txt"));
    EXPECT_EQ(front()->state(), State::cancelled) << "only a file path is a destination";
}

TEST_F(TransfersTest, ChoiceAfterTheRecordEndedGivesNoDestination) {
    auto download = start();
    Given given;
    transfers.decideDestination(*download, harness.session->site().url("/a.txt"), "a.txt",
                                [&](auto chosen) { given = chosen; });
    ASSERT_EQ(questions.size(), 1u);
    // Ends the record between the question and its answer. The callback outlives that, and the
    // late path must neither reach the engine nor revive the record.
    transfers.cancel(front());
    questions[0].answer(folder.path() / "late.txt");
    EXPECT_EQ(given, noDestination);
    EXPECT_EQ(front()->state(), State::cancelled);
    EXPECT_FALSE(front()->destination());
}

TEST_F(TransfersTest, UnknownDownloadChangesNothing) {
    RecordingDownload stranger;
    Given given;
    // The download was never added, so it has no record. The engine is still told that there is no
    // destination, as it waits for an answer, and no record appears.
    transfers.decideDestination(stranger, harness.session->site().url("/a.txt"), "a.txt",
                                [&](auto chosen) { given = chosen; });
    EXPECT_EQ(given, noDestination);
    transfers.finished(stranger);
    EXPECT_TRUE(transfers.items()->empty());
}

TEST_F(TransfersTest, DownloadThatStopsReceivingFailsAfterAMinute) {
    auto download = start();
    save(download, folder.path() / "a.txt");
    harness.scheduler->advance(59s);
    // Data restarts the minute. Saving began at 0 s and data came at 59 s, so at 118 s the
    // download is still alive, and at 119 s, sixty seconds after the data, it fails. Without this
    // call it would have ended at 60 s.
    transfers.received(*download);
    harness.scheduler->advance(59s);
    EXPECT_EQ(front()->state(), State::saving);
    harness.scheduler->advance(1s);
    EXPECT_EQ(front()->state(), State::failed);
    // A stalled transfer is still open in the engine, so failing the record has to cancel it as
    // well.
    EXPECT_EQ(download->cancels, 1);
    EXPECT_EQ(notice(), "未能保存，请重试");

    start();
    // The limit applies to saving only; a record that is still choosing has no transfer to wait
    // for.
    harness.scheduler->advance(10min);
    EXPECT_EQ(front()->state(), State::choosing) << "the user may take their time to choose";
}

TEST_F(TransfersTest, SignedOutResetCancelsEveryRunningDownloadAndEmptiesTheList) {
    auto saving = start();
    save(saving, folder.path() / "a.txt");
    auto choosing = start();
    transfers.failed(*start());
    // Unlike clear(), this spares no running record. The one saving and the one still choosing are
    // each cancelled once, and the failed one simply leaves the list.
    transfers.cancelAllAndClear();
    EXPECT_TRUE(transfers.items()->empty());
    EXPECT_EQ(saving->cancels, 1);
    EXPECT_EQ(choosing->cancels, 1);
    EXPECT_FALSE(transfers.downloading());
    EXPECT_EQ(*transfers.runningCount(), 0u);
}

} // namespace
} // namespace ostrel::testing
