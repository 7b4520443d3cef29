// The subcommands over the install records: list them, verify and remove installed folders, and ask the
// catalogue which installed Skills it now describes at another commit.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "catalog/SkillCatalog.h"
#include "cli/Commands.h"
#include "skills/InstallLedger.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillUpdater.h"

namespace ostrel::cli {

namespace {

using Verification = InstalledSkill::Verification;

const char* const gone = "目录已不存在";

} // namespace

// Hashes match whatever the case of their digits, so "AB12" equals "ab12". The size test comes
// first because this form of std::equal reads as many characters of b as a has; a shortened hash
// therefore never equals the full one.
bool sameCommit(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast keeps the argument in the range tolower accepts; a negative char would
               // be undefined behaviour.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Shared entry to the ledger for the commands below: reconcile() runs before the records are read,
// and is skipped when there is no standard updater. An empty result means there is no ledger,
// which each caller reports as noLedger.
std::optional<InstallLedger> records() {
    if (const auto updater = SkillUpdater::standard())
        updater->reconcile();
    return InstallLedger::standard();
}

// Turns a typed folder into the text form handed to the ledger's lookup: from /home/u,
// "skills/a/../b/" becomes "/home/u/skills/b". Once the path is absolute the work is on its text
// alone, so symbolic links are not followed.
std::filesystem::path folderOf(const std::string& operand) {
    std::error_code error;
    auto folder = std::filesystem::absolute(operand, error).lexically_normal();
    std::string text = folder.string();
    // lexically_normal keeps a trailing slash, so it is cut here; the size test leaves the root
    // "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Goes to stderr, so that --json output on stdout stays one parseable document.
void reportDamaged(const InstallLedger::Listing& listing) {
    for (const auto& file : listing.damaged)
        std::cerr << "安装记录已损坏，已跳过：" << printable(file) << '\n';
}

json verificationJson(const std::filesystem::path& folder, const Verification& verification) {
    return {
        {"folder", folder.string()},           {"state", Verification::key(verification.state)},
        {"unchanged", verification.unchanged}, {"changed", verification.changed},
        {"missing", verification.missing},     {"added", verification.added},
        {"unsafe", verification.unsafe},       {"skipped", verification.skipped},
    };
}

void printVerification(std::ostream& out, const std::filesystem::path& folder,
                       const Verification& verification) {
    const std::string where = printable(folder.string());
    switch (verification.state) {
    case Verification::State::intact:
        out << where << "：完好，与安装记录一致（" << verification.unchanged.size() << " 个文件"
            << (verification.skipped.empty()
                    ? std::string()
                    : "，安装时跳过 " + std::to_string(verification.skipped.size()) + " 个隐藏文件")
            << "）\n";
        return;
    case Verification::State::gone:
        out << where << "：" << gone << '\n';
        return;
    case Verification::State::changed:
        break;
    }
    out << where << "：与安装记录不一致\n";
    for (const auto& [label, paths] : verification.differences())
        for (const auto& path : *paths)
            out << "  " << label << "：" << printable(path) << '\n';
}

int listInstalled(const CommandLine& line) {
    const auto ledger = records();
    if (!ledger)
        return failure(noLedger);
    const auto listing = ledger->list();
    reportDamaged(listing);
    if (line.has("--json")) {
        json records = json::array();
        for (const auto& [file, record] : listing.entries)
            records.push_back({
                {"folder", record.folder.string()},
                {"state", InstalledSkill::present(record) ? "present" : "missing"},
                {"resourceId", record.resourceId},
                {"versionId", record.versionId},
                {"displayName", record.displayName},
                {"name", record.name},
                {"repository", record.repository},
                {"path", record.path},
                {"commit", record.commit},
                {"host", record.host},
                {"installedAt", record.installedAt},
                {"record", file},
            });
        std::cout << dump(json{{"records", records}, {"damaged", listing.damaged}}) << '\n';
        return succeeded;
    }
    if (listing.entries.empty())
        std::cout << "还没有安装记录。\n";
    for (const auto& [file, record] : listing.entries) {
        std::cout << printable(record.folder.string()) << "  " << printable(record.name) << "  提交 "
                  << record.shortCommit() << "  " << record.installedAt;
        if (!InstalledSkill::present(record))
            std::cout << "  " << gone;
        std::cout << '\n';
    }
    return succeeded;
}

// Yields the records to work on, or the exit status of a refusal whose message is already printed,
// so the caller only returns it. A folder without a record is refused, while --all accepts an
// empty ledger.
std::expected<std::vector<InstallLedger::Entry>, int> chosenRecords(const CommandLine& line) {
    const bool all = line.has("--all");
    // True when both or neither were given: --all with a folder compares true with true, nothing
    // at all compares false with false. --all alone compares true with false and goes on.
    if (all == !line.operand.empty())
        return std::unexpected(misuse("请给出 FOLDER 或 --all，二者选一。", line.command));
    const auto ledger = records();
    if (!ledger)
        return std::unexpected(failure(noLedger));
    if (all) {
        auto listing = ledger->list();
        reportDamaged(listing);
        return std::move(listing.entries);
    }
    if (auto entry = ledger->find(folderOf(line.operand)))
        return std::vector{std::move(*entry)};
    return std::unexpected(failure(noRecord));
}

int verifyInstalled(const CommandLine& line) {
    const bool all = line.has("--all");
    const auto chosen = chosenRecords(line);
    if (!chosen)
        return chosen.error();
    const auto& entries = *chosen;

    bool intact = true;
    json out = json::array();
    for (const auto& [file, record] : entries) {
        const auto verification = InstalledSkill::verify(record);
        if (!verification) {
            // A single folder that cannot be verified ends the command here, before any JSON;
            // under --all the error goes to stderr, the record is left out of the array and the
            // final status becomes failed.
            if (!all)
                return failure(verification.error().description());
            std::cerr << printable(record.folder.string()) << "：" << verification.error().description()
                      << '\n';
            intact = false;
            continue;
        }
        intact = intact && verification->intact();
        if (line.has("--json"))
            out.push_back(verificationJson(record.folder, *verification));
        else
            printVerification(std::cout, record.folder, *verification);
    }
    // --all prints an array even for zero or one record. Without it the loop ran for the one
    // chosen entry, and a failed verification has already returned, so front() has an element.
    if (line.has("--json"))
        std::cout << dump(all ? out : out.front()) << '\n';
    return intact ? succeeded : failed;
}

int removeInstalled(const CommandLine& line) {
    const auto ledger = records();
    if (!ledger)
        return failure(noLedger);
    const auto entry = ledger->find(folderOf(line.operand));
    if (!entry)
        return failure(noRecord);
    const auto& record = entry->record;
    const auto removed = InstalledSkill::remove(record);
    if (!removed)
        return failure(removed.error().description());
    // The result tells what became of the folder: intact means it was removed now, gone means it
    // was already absent, and both go on to drop the record. Any other state prints the
    // differences and returns with the record kept, so the folder can still be looked up later.
    if (!removed->intact() && removed->state != Verification::State::gone) {
        if (line.has("--json"))
            std::cout << dump(verificationJson(record.folder, *removed)) << '\n';
        else
            printVerification(std::cout, record.folder, *removed);
        return failure(InstalledSkill::notRemoved);
    }
    // The folder is gone (removed now or earlier by hand): its record goes with it.
    if (auto forgotten = ledger->forget(entry->file); !forgotten)
        std::cerr << forgotten.error().description() << '\n';
    // Tells the two successes apart: 12 unchanged files removed now give "removed" and 12, a
    // folder already absent gives "gone" and 0.
    const bool now = removed->intact();
    if (line.has("--json"))
        std::cout << dump(json{{"folder", record.folder.string()},
                               {"state", now ? "removed" : "gone"},
                               {"files", now ? removed->unchanged.size() : 0}})
                  << '\n';
    else if (now)
        std::cout << "已删除 " << printable(record.folder.string()) << "（" << removed->unchanged.size()
                  << " 个文件）\n";
    else
        std::cout << printable(record.folder.string()) << "：" << gone << "，已删除它的安装记录。\n";
    return succeeded;
}

int outdatedInstalled(const CommandLine& line) {
    const auto ledger = records();
    if (!ledger)
        return failure(noLedger);
    const auto listing = ledger->list();
    reportDamaged(listing);
    bool answered = true;
    json out = json::array();
    std::size_t outdated = 0;
    for (const auto& [file, record] : listing.entries) {
        if (!InstalledSkill::present(record))
            continue;
        const auto guide = SkillCatalog::publicGuide(record.resourceId, std::nullopt, {});
        if (!guide) {
            // This name hides the failure() function within the block. The loop goes on to the
            // next record, and answered carries the failed status to the end.
            const auto& failure = guide.error();
            std::cerr << printable(record.name) << "："
                      << (failure.isTransport() ? "暂时无法读取资源库，请检查网络。" : failure.description())
                      << '\n';
            answered = false;
            continue;
        }
        const std::string commit = guide->source.commit.value_or("");
        if (sameCommit(commit, record.commit))
            continue;
        ++outdated;
        if (line.has("--json")) {
            out.push_back({
                {"folder", record.folder.string()},
                {"resourceId", record.resourceId},
                {"name", record.name},
                {"installedCommit", record.commit},
                {"installedVersionId", record.versionId},
                {"guideCommit", commit},
                {"guideVersionId", guide->versionId},
            });
        } else {
            std::cout << printable(record.folder.string()) << "  " << printable(record.name) << "  已安装 "
                      << record.shortCommit() << "，资源库现为 " << printable(commit.substr(0, 10))
                      << "（版本 " << printable(guide->versionId) << "）\n";
        }
    }
    // With --json the array is printed even when empty. The sentence that all is current needs
    // both no outdated record and an answer for each one asked about, so a catalogue that could
    // not be read does not pass for up to date.
    if (line.has("--json"))
        std::cout << dump(out) << '\n';
    else if (outdated == 0 && answered)
        std::cout << "已安装的 Skill 都是资源库当前描述的提交。\n";
    // Outdated Skills alone are not a failure: two outdated records with both guides read return
    // succeeded, one unreadable guide returns failed.
    return answered ? succeeded : failed;
}

} // namespace ostrel::cli
