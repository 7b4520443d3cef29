// The subcommands that move an installed Skill to the commit its guide now names and back again, and
// that forget the records of folders removed by hand.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "catalog/SkillCatalog.h"
#include "cli/Commands.h"
#include "cli/FinderSession.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillUpdater.h"

namespace ostrel::cli {

namespace {

using Verification = InstalledSkill::Verification;

const char* const offline = "暂时无法读取资源库，请检查网络。";
const char* const unconfirmed = "更新需要确认：请在终端中回答，或加上 --yes。";
const char* const declined = "已取消，未更新任何文件。";
const char* const stillThere = "目录仍在，只能忘记目录已不存在的安装记录；要删除它请用 remove。";

// What one update ended in: its JSON object, and the sentence of a failure (empty on success).
struct Report {
    // Starts with folder and installedCommit; the way updateOne ends adds the state: current,
    // failed, refused or updated. An interrupted report has no state, and its caller drops it.
    json value;
    // Also set for a refused update and a declined question, so both count as failures in the exit
    // status.
    std::string message;
    // Ctrl-C: the running step was cancelled and cleaned up, and nothing more is done.
    bool interrupted = false;
};

// Asks on the terminal whether to go on; without one, only --yes says yes.
bool confirmed(const CommandLine& line, const InstallRecord& record, std::string& message) {
    if (line.has("--yes"))
        return true;
    // Piped input is not taken as an answer: without a terminal the update fails with a message
    // instead of reading or waiting.
    if (!isatty(STDIN_FILENO)) {
        message = unconfirmed;
        return false;
    }
    // Nothing is written yet: Ctrl-C at the question ends the program there.
    const Interruption::Immediate atOnce;
    std::cerr << "更新 " << printable(record.folder.string()) << "？[y/N] " << std::flush;
    std::string answer;
    // End of input leaves the answer empty, which counts as no, as does any text other than the
    // three spellings below, such as "YES".
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes")
        return true;
    message = declined;
    return false;
}

// Takes one record through the whole update: read the guide, compare commits, prepare the new
// version, ask, then replace the folder. Problems are returned in the Report rather than as an
// exit status, so that with --all the next record still gets its turn.
Report updateOne(const CommandLine& line, const InstallRecord& record) {
    const bool asJson = line.has("--json");
    Report report{json{{"folder", record.folder.string()}, {"installedCommit", record.commit}}, {}, false};
    const auto stopped = [&] {
        report.interrupted = true;
        return report;
    };
    // The message is copied into the JSON before it is moved into the report; the other way round,
    // the JSON would get a moved-from string. The lambda returns a copy of the report, so later
    // changes to `report` do not reach it.
    const auto failed = [&](std::string message) {
        report.value["state"] = "failed";
        report.value["message"] = message;
        report.message = std::move(message);
        return report;
    };
    // The guide alone tells whether there is anything to do, so a Skill that is already current
    // returns before a FinderSession is created.
    const auto guide = SkillCatalog::publicGuide(record.resourceId, std::nullopt, {});
    if (!guide)
        return failed(guide.error().isTransport() ? offline : guide.error().description());
    // A guide that names no commit gives an empty string here, and the JSON then has an empty
    // guideCommit.
    const std::string commit = guide->source.commit.value_or("");
    report.value["guideCommit"] = commit;
    report.value["guideVersionId"] = guide->versionId;
    if (sameCommit(commit, record.commit)) {
        report.value["state"] = "current";
        if (!asJson)
            std::cout << printable(record.folder.string()) << "：已是资源库当前描述的提交。\n";
        return report;
    }

    // The new version is read and checked exactly as an install reads it, its scan shown first.
    FinderSession session;
    auto& finder = session.finder();
    const auto scanShown = showScanBeforeInstall(finder, line);
    // A Skill installed without its hidden files is updated the same way.
    finder.prepare(record.resourceId, guide->versionId, !record.skipped.empty());
    // prepare has no result of its own: the error, package and guide are read from the finder once
    // the loop is idle.
    if (!session.runUntilIdle())
        return stopped();
    if (finder.error()->has_value())
        return failed(**finder.error());
    // Not tested first: the code relies on a finder that is idle without an error having both a
    // package and a guide.
    const auto& package = **finder.package();
    std::cerr << printable(record.folder.string()) << "：提交 " << record.shortCommit() << " → "
              << package.commit.substr(0, 10) << "（版本 " << printable(guide->versionId) << "）\n";
    // Printed before the question so that the answer can take them into account, and with --yes
    // too. They go to standard error, which keeps standard output for the result.
    for (const auto& warning : (*finder.guide())->warnings())
        std::cerr << "  ! " << printable(warning) << '\n';
    if (std::string message; !confirmed(line, record, message))
        return failed(message);

    // Takes only the record; the new version is what prepare left in this same finder, so both
    // calls must be made on one session.
    finder.update(record);
    if (!session.runUntilIdle())
        return stopped();
    // Added before the outcome is looked at, so refused and failed updates carry the findings too.
    // Reports that end before this step have none.
    report.value["findings"] = findingsJson(**finder.scan());
    if (const auto& refusal = *finder.refusal()) {
        report.value["verification"] = verificationJson(record.folder, *refusal);
        if (!asJson)
            printVerification(std::cout, record.folder, *refusal);
        // failed() fills in the message and the state "failed"; the state is then overwritten in
        // the returned copy, since changing `report` would no longer have an effect.
        auto out = failed(SkillUpdater::refused);
        out.value["state"] = "refused";
        return out;
    }
    if (finder.error()->has_value())
        return failed(**finder.error());
    report.value["state"] = "updated";
    report.value["commit"] = package.commit;
    if (!asJson)
        std::cout << "已更新 " << printable(record.folder.string()) << "（提交 "
                  << package.commit.substr(0, 10) << "）\n";
    // The new version is in place by now, so a warning about its record goes to standard error and
    // the state stays "updated".
    if (finder.recordWarning()->has_value())
        std::cerr << **finder.recordWarning() << '\n';
    return report;
}

} // namespace

// Updates the chosen records one after another. A failure does not stop the ones after it, while
// an interruption returns at once, before any JSON is printed.
int updateInstalled(const CommandLine& line) {
    const bool all = line.has("--all");
    const auto entries = chosenRecords(line);
    // The error is already the exit status to return.
    if (!entries)
        return entries.error();
    // Only --all leaves out folders that are gone; a folder named by the user is kept, so that it
    // gets a report. With --all the list can end up empty, which prints [] under --json and
    // succeeds.
    std::vector<InstallRecord> chosen;
    for (const auto& entry : *entries)
        if (!all || InstalledSkill::present(entry.record)) // a folder that is gone has nothing to update
            chosen.push_back(entry.record);

    json out = json::array();
    std::vector<std::string> messages;
    for (const auto& record : chosen) {
        auto report = updateOne(line, record);
        if (report.interrupted)
            return interrupted;
        // With --all the closing message gives only a count, so each reason is printed here beside
        // its folder. For a single folder, failure() below reports the reason.
        if (!report.message.empty()) {
            messages.push_back(report.message);
            if (all)
                std::cerr << printable(record.folder.string()) << "：" << report.message << '\n';
        }
        out.push_back(std::move(report.value));
    }
    // An array for --all, even with one entry, and a bare object otherwise. front() needs at least
    // one report, so without --all chosenRecords must have given a record. If one of three updates
    // is declined, the array still has three objects and the command fails with a count of 1.
    if (line.has("--json"))
        std::cout << dump(all ? out : out.front()) << '\n';
    if (messages.empty())
        return succeeded;
    if (!all)
        return failure(messages.front());
    return failure(std::to_string(messages.size()) + " 个 Skill 未能更新，其余已处理。");
}

// Works on the updater directly, with no finder session and no question. An error means the
// attempt failed; an outcome that is not `replaced` means it was refused, and its verification is
// shown to say why.
int rollbackInstalled(const CommandLine& line) {
    const auto chosen = chosenRecords(line);
    if (!chosen)
        return chosen.error();
    const auto updater = SkillUpdater::standard();
    if (!updater)
        return failure(noLedger);
    const auto* entry = &chosen->front();
    const auto& record = entry->record;
    const auto outcome = updater->rollback(record, {});
    if (!outcome)
        return failure(outcome.error().description());
    if (!outcome->replaced) {
        if (line.has("--json"))
            std::cout << dump(verificationJson(record.folder, outcome->verification)) << '\n';
        else
            printVerification(std::cout, record.folder, outcome->verification);
        return failure(SkillUpdater::refused);
    }
    // outcome->record describes the version now back in place, `record` the one it replaced. After
    // an update from commit A to commit B, a rollback prints A as commit and B as replacedCommit.
    if (line.has("--json"))
        std::cout << dump(json{{"folder", record.folder.string()},
                               {"state", "restored"},
                               {"commit", outcome->record.commit},
                               {"replacedCommit", record.commit}})
                  << '\n';
    else
        std::cout << "已恢复 " << printable(record.folder.string()) << " 的上一版本（提交 "
                  << outcome->record.shortCommit() << "）\n";
    if (outcome->warning)
        std::cerr << *outcome->warning << '\n';
    return succeeded;
}

int forgetInstalled(const CommandLine& line) {
    const auto ledger = InstallLedger::standard();
    const auto chosen = chosenRecords(line);
    if (!chosen)
        return chosen.error();
    const auto* entry = &chosen->front();
    // Forgetting a folder that still exists would leave it without the record that update and
    // rollback start from.
    if (InstalledSkill::present(entry->record))
        return failure(stillThere);
    if (auto forgotten = ledger->forget(entry->file); !forgotten)
        return failure(forgotten.error().description());
    if (line.has("--json"))
        std::cout << dump(json{{"folder", entry->record.folder.string()}, {"state", "forgotten"}}) << '\n';
    else
        std::cout << "已忘记 " << printable(entry->record.folder.string()) << " 的安装记录。\n";
    return succeeded;
}

} // namespace ostrel::cli
