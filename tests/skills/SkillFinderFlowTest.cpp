// The skill finder's flow against calls that the test controls: which calls are made, in which state the
// model is while they run, and that a cancelled call changes nothing when it returns.
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/CatalogError.h"
#include "skills/SkillFinder.h"
#include "support/TestMainThread.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Forty characters, the length of a SHA-1 commit id in hexadecimal. The guide, the package and the
// install records below share this value, so the source that a guide names agrees with what the
// fake download returns.
const std::string commit(40, 'a');

// Builds a guide complete enough for a preparation to go on to the download: published, pinned,
// checked, and with `versionId` equal to `currentVersionId`. Only the id comes from the caller, so
// the same guide answers for "r1" or any other resource.
InstallGuide guide(const std::string& id) {
    InstallGuide guide;
    guide.id = id;
    guide.status = "published";
    guide.name = "pdf-tools";
    guide.displayName = "PDF Tools";
    guide.versionId = "v1";
    guide.currentVersionId = "v1";
    guide.source = {.provider = "github", .repository = "octo/skills", .path = "pdf", .commit = commit};
    // The entry path counts from the root of the repository, while `package()` keys its files from
    // the Skill's own folder: "pdf/SKILL.md" here is "SKILL.md" there.
    guide.acquisition = InstallGuide::Acquisition{.sourcePinned = true, .entryPath = "pdf/SKILL.md"};
    guide.security = {.status = "passed", .checks = {}};
    guide.environments = {{.id = "codex", .status = "verified"}};
    return guide;
}

// Repeats the name, repository, path and commit of `guide()`. A test that changes one side alone
// makes the two disagree.
SkillPackage package() {
    return {.name = "pdf-tools",
            .repository = "octo/skills",
            .path = "pdf",
            .commit = commit,
            .files = {{"SKILL.md", "---\nname: pdf-tools\n---\n"}}};
}

// Whether `condition`, set on a worker, holds within five seconds.
bool eventually(const std::function<bool()>& condition) {
    // The steady clock keeps the limit at five seconds even when the system time is changed during
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        // The deadline is looked at after the condition has failed, so a condition that holds on
        // the first call succeeds however late that call comes.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // This wait runs nothing that was posted to the test's thread. It suits flags that a
        // worker sets itself, like those of Gate; a change of the model's state has to be awaited
        // with `drainUntil`.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs what the model's workers post within a short while.
void settle(test::TestMainThread& thread) {
    // The condition cannot hold, so the drain lasts for the whole period instead of ending at the
    // first task. Tests call this before asserting that something did not happen, to give a late
    // result the time to show itself.
    thread.drainUntil([] { return false; }, 50ms);
}

// A call that blocks until the test lets it go or the model cancels it.
class Gate {
public:
    // To be called once per gate, since a second `set_value` throws. Opening before the worker
    // arrives is fine: the future stays ready and `pass` returns true at its first look.
    void open() { opened_.set_value(); }
    // Waits in the worker; true when opened, false when cancelled.
    bool pass(std::stop_token stop) {
        // Set before the wait begins, so `waitEntered` returns while the worker is still held
        // here.
        entered_ = true;
        // The future cannot be woken by a stop request, so the loop looks at the token between
        // waits of 5 ms. A token that is already stopped on entry gives false even if the gate is
        // open; a default token cannot be stopped, which leaves `open` as the one way out.
        while (!stop.stop_requested())
            if (future_.wait_for(5ms) == std::future_status::ready)
                return true;
        // Set while the worker is still inside the call. A test that sees it knows that the stop
        // request arrived, not yet that the model has handled the returned failure.
        cancelled_ = true;
        return false;
    }
    bool entered() const { return entered_; }
    bool cancelled() const { return cancelled_; }
    // For the test's thread: waits until the worker reached the gate, or was cancelled there.
    bool waitEntered() const {
        return eventually([this] { return entered_.load(); });
    }
    bool waitCancelled() const {
        return eventually([this] { return cancelled_.load(); });
    }

private:
    std::promise<void> opened_;
    // Initialised from `opened_`, so it must stay declared after it: members are initialised in
    // the order of their declaration.
    std::shared_future<void> future_ = opened_.get_future().share();
    // Both flags are written by the worker and read by the test's thread, hence atomic.
    std::atomic<bool> entered_ = false;
    std::atomic<bool> cancelled_ = false;
};

struct Counts {
    // Atomic because the calls run on workers while the test reads the numbers. A counter moves
    // only through the fakes of `calls()`; when a test replaces one of them, its counter stays at
    // zero unless the replacement counts too.
    std::atomic<int> search = 0, guide = 0, fetch = 0, install = 0, reference = 0;
};

// Fakes that succeed at once and count themselves. A test replaces the one call it wants to hold
// or fail and passes the result to the finder. The lambdas keep a reference to `counts`, which
// must therefore outlive the finder: the tests declare it first. Calls that are not assigned here,
// such as `installed` and `remember`, keep the defaults of `SkillFinder::Calls`.
SkillFinder::Calls calls(Counts& counts) {
    SkillFinder::Calls calls;
    calls.search = [&counts](const std::string&, const std::string&, bool,
                             std::stop_token) -> Result<std::vector<CatalogResource>> {
        ++counts.search;
        return std::vector<CatalogResource>{};
    };
    calls.publicGuide = [&counts](const std::string& id, const std::optional<std::string>&,
                                  std::stop_token) -> Result<InstallGuide> {
        ++counts.guide;
        return guide(id);
    };
    calls.fetch = [&counts](const std::string&, const std::string&, const std::string&, const std::string&,
                            std::stop_token, const SkillPackage::Options&) -> Result<SkillPackage> {
        ++counts.fetch;
        return package();
    };
    calls.install = [&counts](const SkillPackage& package, const std::filesystem::path& folder,
                              std::stop_token) -> Result<std::filesystem::path> {
        ++counts.install;
        // Names the folder an install would make without touching the disk, so tests can pass
        // invented paths: "/home/someone/.agents/skills" becomes
        // "/home/someone/.agents/skills/pdf-tools".
        return folder / package.name;
    };
    calls.reference = [&counts](const std::string& id, const std::string& kind,
                                const std::optional<std::string>& version,
                                std::stop_token) -> Result<SkillCatalog::Reference> {
        ++counts.reference;
        // The arguments are put into the result, so "r1", "skill" and "v1" give the link
        // "skill/v1".
        return SkillCatalog::Reference{.label = "参考方法：" + id, .link = kind + "/" + version.value_or("")};
    };
    return calls;
}

// The guide call succeeds and the download is held at the gate, so going back happens at a known
// point: after the guide was published and before there is a package.
TEST(SkillFinderFlow, GoingBackDuringTheDownloadCancelsItAndChangesNothing) {
    test::TestMainThread thread;
    Counts counts;
    Gate gate;
    auto fakes = calls(counts);
    fakes.fetch = [&gate](const std::string&, const std::string&, const std::string&, const std::string&,
                          std::stop_token stop, const SkillPackage::Options&) -> Result<SkillPackage> {
        // Answers the way a cancelled call does, with a failure. The check of `error()` below
        // proves that the model does not show this failure to the user.
        if (!gate.pass(stop))
            return fail(Failure::cancelled());
        return package();
    };
    SkillFinder finder(thread, fakes);
    finder.prepare("r1", "v1");
    // The model changes its state in tasks on the test's thread, so the step shows up only while
    // that thread is drained. The gate is still closed, which keeps the model in this step for the
    // checks that follow.
    ASSERT_TRUE(thread.drainUntil([&] { return *finder.progress() == SkillFinder::downloading; }, 5s));
    EXPECT_TRUE(finder.guide()->has_value());
    finder.resetDetail();
    // Checked without a drain: `resetDetail` has to clear the step itself and may not leave that
    // to the returning worker.
    EXPECT_TRUE(finder.progress()->empty());
    EXPECT_TRUE(gate.waitCancelled());
    // The stop was seen in the worker; its failure may still be on the way to this thread.
    // Draining now gives it the chance to change the state, which the checks below rule out.
    settle(thread);
    EXPECT_TRUE(gate.cancelled());
    EXPECT_EQ(*finder.error(), std::nullopt);
    EXPECT_EQ(*finder.package(), std::nullopt);
    EXPECT_EQ(*finder.selected(), std::nullopt);
}

// Two searches overlap and the older one answers last. Cancelling is not enough here, because the
// old call returns a proper result; the model has to notice that the result belongs to a search it
// has given up.
TEST(SkillFinderFlow, AResultArrivingAfterANewSearchIsDropped) {
    test::TestMainThread thread;
    Counts counts;
    Gate gate;
    auto fakes = calls(counts);
    fakes.search = [&gate](const std::string& text, const std::string&, bool,
                           std::stop_token) -> Result<std::vector<CatalogResource>> {
        if (text == "slow") {
            gate.pass({}); // ignores cancellation: its answer arrives late
            CatalogResource late;
            late.id = "late";
            return std::vector{late};
        }
        return std::vector<CatalogResource>{};
    };
    SkillFinder finder(thread, fakes);
    finder.setQuery("slow");
    finder.search();
    // The first search must be inside its call before the second begins. Otherwise it might be
    // cancelled before it calls at all, and no late answer would exist to be dropped.
    ASSERT_TRUE(gate.waitEntered());
    finder.setQuery("fast");
    finder.search();
    // Opened after the second search has begun, so the answer to "slow" is late whatever the
    // timing of the threads.
    gate.open();
    ASSERT_TRUE(thread.drainUntil([&] { return finder.progress()->empty(); }, 5s));
    // The drain above may end with the answer to "fast" while the other is still on its way.
    settle(thread);
    EXPECT_EQ(*finder.submitted(), "fast");
    // The search for "fast" finds nothing, so a single entry here could only be the late one.
    EXPECT_TRUE(finder.matches()->empty());
}

TEST(SkillFinderFlow, DestroyingTheModelStopsItsTask) {
    test::TestMainThread thread;
    Counts counts;
    Gate gate;
    auto fakes = calls(counts);
    fakes.publicGuide = [&gate](const std::string& id, const std::optional<std::string>&,
                                std::stop_token stop) -> Result<InstallGuide> {
        if (!gate.pass(stop))
            return fail(Failure::cancelled());
        return guide(id);
    };
    {
        // Declared after the gate, the counts and the thread that its calls use, in a block of its
        // own, so the destructor runs while all of them still exist.
        SkillFinder finder(thread, fakes);
        finder.prepare("r1", std::nullopt);
        ASSERT_TRUE(gate.waitEntered());
    }
    // Read without waiting. The destructor must not return before its worker has seen the stop
    // request, otherwise this flag could still be false.
    EXPECT_TRUE(gate.cancelled());
    settle(thread); // continuations of the gone model do nothing
}

TEST(SkillFinderFlow, UseMethodWhileBusyDoesNothing) {
    test::TestMainThread thread;
    Counts counts;
    Gate gate;
    auto fakes = calls(counts);
    fakes.fetch = [&gate](const std::string&, const std::string&, const std::string&, const std::string&,
                          std::stop_token stop, const SkillPackage::Options&) -> Result<SkillPackage> {
        if (!gate.pass(stop))
            return fail(Failure::cancelled());
        return package();
    };
    SkillFinder finder(thread, fakes);
    finder.prepare("r1", "v1");
    // The preparation is still under way, so the empty target does not matter: the call has to
    // return before it makes use of it.
    finder.useMethod("r1", "skill", "v1", {});
    // Nothing was drained since `prepare`, so this is the step that `prepare` set itself, and
    // `useMethod` must leave it alone.
    EXPECT_EQ(*finder.progress(), SkillFinder::preparing);
    gate.open();
    ASSERT_TRUE(thread.drainUntil([&] { return finder.package()->has_value(); }, 5s));
    // Read after the preparation has run to its end, so the refused call was not merely put off
    // until the model was free. The default `reference` fake, which counts, is still in place.
    EXPECT_EQ(counts.reference, 0);
}

// Like the test of the download, one step later: the package is there, `save` is running, and the
// install call is held.
TEST(SkillFinderFlow, GoingBackDuringTheInstallCancelsItAndReportsNothing) {
    test::TestMainThread thread;
    Counts counts;
    Gate gate;
    std::atomic<bool> stopped = false;
    auto fakes = calls(counts);
    fakes.install = [&](const SkillPackage& package, const std::filesystem::path& folder,
                        std::stop_token stop) -> Result<std::filesystem::path> {
        if (!gate.pass(stop)) {
            stopped = true;
            return fail(Failure::cancelled());
        }
        return folder / package.name;
    };
    SkillFinder finder(thread, fakes);
    finder.prepare("r1", "v1");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.package()->has_value(); }, 5s));
    finder.save("/home/someone/.agents/skills");
    // `save` sets the step before it returns; no drain is needed to see it.
    EXPECT_EQ(*finder.progress(), SkillFinder::installing);
    ASSERT_TRUE(gate.waitEntered());
    // The first read was made by `prepare`, the second by `save`. Waiting at the gate first makes
    // the number certain, because the install is called after that second read.
    EXPECT_EQ(counts.guide, 2); // the guide is read once more before writing
    finder.resetDetail();
    EXPECT_TRUE(gate.waitCancelled());
    settle(thread);
    // Set after `pass` has returned, so it can come slightly later than what `waitCancelled` saw;
    // the settling in between covers the gap.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(*finder.error(), std::nullopt);
    EXPECT_EQ(*finder.saved(), std::nullopt);
    EXPECT_TRUE(finder.progress()->empty());
}

// What one search asked the catalogue for.
struct Asked {
    std::string text;
    std::string type;
    bool priority = false;
};

// The limit counts characters, not bytes. The request has 100 characters of three bytes each, 300
// bytes in all, and 240 bytes must remain. A cut at 80 bytes would keep 26 characters and two
// bytes of the next one.
TEST(SkillFinderFlow, StartKeepsTheFirstEightyCharactersAndSearchesThem) {
    test::TestMainThread thread;
    Counts counts;
    std::vector<Asked> asked;
    auto fakes = calls(counts);
    fakes.search = [&asked](const std::string& text, const std::string& type, bool priority,
                            std::stop_token) -> Result<std::vector<CatalogResource>> {
        asked.push_back({text, type, priority}); // read after the result arrived on the test's thread
        return std::vector<CatalogResource>{};
    };
    SkillFinder finder(thread, fakes);
    std::string request;
    for (int i = 0; i < 100; ++i)
        request += "表";
    // No id and no version, so `start` searches instead of opening a detail. The last argument
    // makes the text a priority topic.
    finder.start(request, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(thread.drainUntil([&] { return finder.progress()->empty(); }, 5s));
    EXPECT_EQ(*finder.query(), request.substr(0, 80 * 3)); // each character is three bytes
    EXPECT_EQ(*finder.error(), std::nullopt);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, *finder.query());
    EXPECT_TRUE(asked[0].priority); // a priority topic while the query is unchanged
    EXPECT_TRUE(finder.prioritizing());

    finder.setQuery(request.substr(0, 3));
    EXPECT_FALSE(finder.prioritizing());
    // Puts the topic back, so that the type alone is the reason for the next answer.
    finder.setQuery(*finder.priorityTopic());
    finder.setType("prompt");
    EXPECT_FALSE(finder.prioritizing()); // only Skills are prioritised
}

// The text names a host and also asks for a prompt. While the type is "prompt" the host stays
// "codex"; the same text searched again as a Skill moves it to "claudeCode".
TEST(SkillFinderFlow, OnlyASkillSearchTakesTheHostFromTheText) {
    test::TestMainThread thread;
    Counts counts;
    SkillFinder finder(thread, calls(counts));
    finder.start("Claude Code 的提示词");
    EXPECT_EQ(*finder.type(), "prompt");
    EXPECT_EQ(*finder.host(), "codex");
    finder.setType("skill");
    finder.search();
    // Checked before any drain, so `search` takes the host from the text itself and does not wait
    // for an answer.
    EXPECT_EQ(*finder.host(), "claudeCode");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.progress()->empty(); }, 5s));
}

// Both calls fail in the transport, with different texts and codes. The user reads one and the
// same sentence in both cases, and the library's own English text does not appear.
TEST(SkillFinderFlow, ANetworkFaultIsShownAsTheCataloguesSentence) {
    test::TestMainThread thread;
    Counts counts;
    auto fakes = calls(counts);
    fakes.publicGuide = [](const std::string&, const std::optional<std::string>&,
                           std::stop_token) -> Result<InstallGuide> {
        return fail(Failure::transport("Couldn't connect to server", 7));
    };
    fakes.reference = [](const std::string&, const std::string&, const std::optional<std::string>&,
                         std::stop_token) -> Result<SkillCatalog::Reference> {
        return fail(Failure::transport("SSL peer certificate was not OK", 60));
    };
    SkillFinder finder(thread, fakes);
    finder.prepare("r1", "v1");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.progress()->empty(); }, 5s));
    EXPECT_EQ(*finder.error(), "暂时无法读取资源库，请检查网络。");
    // Without a guide there is no source to download from, so the preparation ends before the
    // fetch.
    EXPECT_EQ(counts.fetch, 0);

    finder.useMethod("r1", "skill", "v1", {});
    ASSERT_TRUE(thread.drainUntil([&] { return finder.progress()->empty(); }, 5s));
    // The same sentence in a field of its own: a failed hand-over is not reported through
    // `error()`.
    EXPECT_EQ(*finder.handoffError(), "暂时无法读取资源库，请检查网络。");
}

TEST(SkillFinderFlow, ThePackageArrivesWithTheScanOfItsFiles) {
    test::TestMainThread thread;
    Counts counts;
    auto fakes = calls(counts);
    fakes.fetch = [](const std::string&, const std::string&, const std::string&, const std::string&,
                     std::stop_token, const SkillPackage::Options&) -> Result<SkillPackage> {
        auto hidden = package();
        // A zero-width space inside a word on the second line of the file, which is where the
        // summary below has to place it.
        hidden.files["notes.md"] = "one\npass\u200Bword\n";
        return hidden;
    };
    SkillFinder finder(thread, fakes);
    bool scannedFirst = false;
    const auto watch = finder.package().observe([&](const std::optional<SkillPackage>& package) {
        // Runs when the package changes. With a package, the scan must already be there, so an
        // observer of `package()` can read both; this fails if the model publishes the package
        // first. A change to no package asks for nothing.
        scannedFirst = !package || finder.scan()->has_value();
    });
    finder.prepare("r1", "v1");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.package()->has_value(); }, 5s));
    EXPECT_TRUE(scannedFirst);
    ASSERT_TRUE(finder.scan()->has_value());
    ASSERT_EQ((*finder.scan())->summary().size(), 1u);
    EXPECT_EQ((*finder.scan())->summary()[0].text, "发现 1 处词内零宽字符：notes.md 第 2 行");
    // Advice only, unless the caller asks to refuse hidden text: then nothing is checked or written.
    finder.setRefuseHidden(true);
    finder.save("/home/someone/.agents/skills");
    EXPECT_EQ(*finder.error(), SkillFinder::hiddenRefused);
    EXPECT_TRUE(finder.progress()->empty());
    settle(thread);
    EXPECT_EQ(counts.install, 0);
    // Still the one read made by `prepare`: the refusal comes before the guide is read again.
    EXPECT_EQ(counts.guide, 1);
    finder.setRefuseHidden(false);
    // The refusal kept the package, so the same detail can be saved without another preparation.
    finder.save("/home/someone/.agents/skills");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.saved()->has_value(); }, 5s));
    EXPECT_EQ(counts.install, 1);

    finder.resetDetail();
    EXPECT_FALSE(finder.scan()->has_value());
}

// Covers the list from start to end: `prepare` fills it from `installed`, a successful `save` puts
// its own record in front, and `resetDetail` empties it.
TEST(SkillFinderFlow, TheDetailShowsWhereTheResourceIsInstalledAndAnInstallAddsItsRecord) {
    test::TestMainThread thread;
    Counts counts;
    auto fakes = calls(counts);
    InstallRecord earlier{
        .resourceId = "r1", .commit = commit, .folder = "/home/someone/.claude/skills/pdf-tools"};
    std::vector<InstallRecord> remembered;
    fakes.installed = [&](const std::string& id) {
        return id == "r1" ? std::vector<InstallRecord>{earlier} : std::vector<InstallRecord>{};
    };
    fakes.remember = [&](const InstallRecord& record) -> Result<std::string> {
        // Filled by the model's call without a lock; the test reads it after `saved()` has shown
        // that the install is over.
        remembered.push_back(record);
        return std::string("record.json");
    };
    SkillFinder finder(thread, fakes);
    finder.setHost("codex");
    finder.prepare("r1", "v1");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.package()->has_value(); }, 5s));
    ASSERT_EQ(finder.installations()->size(), 1u);
    // Given the home folder, the text shortens it to "~", and of the forty characters of the
    // commit it shows the first ten.
    EXPECT_EQ(finder.installations()->front().installedText(std::filesystem::path("/home/someone")),
              "已安装到 ~/.claude/skills/pdf-tools（提交 aaaaaaaaaa）");

    finder.save("/home/someone/.agents/skills");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.saved()->has_value(); }, 5s));
    ASSERT_EQ(remembered.size(), 1u);
    const auto& record = remembered.front();
    EXPECT_EQ(record.folder, "/home/someone/.agents/skills/pdf-tools");
    EXPECT_EQ(record.host, "codex");
    EXPECT_EQ(record.displayName, "PDF Tools");
    ASSERT_EQ(record.files.size(), 1u);
    // Computed anew from the content of the fake package, so the record must hold the id of the
    // file that was installed and not just any text.
    EXPECT_EQ(record.files[0].blob, SkillPackage::blobId(package().files.at("SKILL.md")));
    // The folders differ, .claude/skills and .agents/skills, so both lines stay.
    ASSERT_EQ(finder.installations()->size(), 2u);
    EXPECT_EQ(finder.installations()->front(), record);
    EXPECT_EQ(*finder.recordWarning(), std::nullopt);

    finder.resetDetail();
    EXPECT_TRUE(finder.installations()->empty());
}

TEST(SkillFinderFlow, AReinstallIntoTheSameFolderReplacesItsLine) {
    test::TestMainThread thread;
    Counts counts;
    auto fakes = calls(counts);
    InstallRecord earlier{
        .resourceId = "r1", .commit = commit, .folder = "/home/someone/.agents/skills/pdf-tools"};
    fakes.installed = [&](const std::string&) { return std::vector<InstallRecord>{earlier}; };
    fakes.remember = [](const InstallRecord&) -> Result<std::string> { return std::string("record.json"); };
    SkillFinder finder(thread, fakes);
    finder.prepare("r1", "v1");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.package()->has_value(); }, 5s));
    finder.save("/home/someone/.agents/skills");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.saved()->has_value(); }, 5s));
    ASSERT_EQ(finder.installations()->size(), 1u);
    // Resource, commit and folder are the same in both records. They differ in what `earlier`
    // leaves unset, such as the display name and the files, so this shows that the new record took
    // the place of the old one.
    EXPECT_NE(finder.installations()->front(), earlier);
    EXPECT_EQ(finder.installations()->front().folder, earlier.folder);
}

// The record is written after the install, so its failure cannot undo it: the folder is reported
// as saved, `error()` stays empty, and the message goes to `recordWarning()`.
TEST(SkillFinderFlow, ARecordThatCannotBeWrittenLeavesTheInstallAndWarns) {
    test::TestMainThread thread;
    Counts counts;
    auto fakes = calls(counts);
    fakes.remember = [](const InstallRecord&) -> Result<std::string> {
        return fail(
            Failure::message("Skill 已安装，但未能保存安装记录，之后无法用 ostrel-skill 核对或删除它。"));
    };
    SkillFinder finder(thread, fakes);
    finder.prepare("r1", "v1");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.package()->has_value(); }, 5s));
    finder.save("/home/someone/.agents/skills");
    ASSERT_TRUE(thread.drainUntil([&] { return finder.recordWarning()->has_value(); }, 5s));
    EXPECT_EQ(*finder.saved(), std::filesystem::path("/home/someone/.agents/skills/pdf-tools"));
    EXPECT_EQ(*finder.error(), std::nullopt);
    EXPECT_EQ(**finder.recordWarning(),
              "Skill 已安装，但未能保存安装记录，之后无法用 ostrel-skill 核对或删除它。");
    // This test sets no `installed` call, so the list began empty, and a record that was not kept
    // must not be listed.
    EXPECT_TRUE(finder.installations()->empty());
}

} // namespace
} // namespace ostrel
