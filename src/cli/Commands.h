// The subcommands of ostrel-skill and what they share: exit statuses, failure output and JSON values.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "skills/ContentScan.h"
#include "skills/InstallLedger.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillFinder.h"

namespace ostrel::cli {

using json = nlohmann::ordered_json;

constexpr int succeeded = 0;
constexpr int failed = 1;        // the model reported a failure
constexpr int misused = 2;       // words the grammar does not accept, or one command the other
constexpr int interrupted = 130; // Ctrl-C: the running operation was cancelled and cleaned up

// Each prints its result on standard output and returns the exit status.
int explain(const CommandLine& line);
int search(const CommandLine& line);
int show(const CommandLine& line);
int install(const CommandLine& line);
int reference(const CommandLine& line);
// Over the install records.
int listInstalled(const CommandLine& line);
int verifyInstalled(const CommandLine& line);
int removeInstalled(const CommandLine& line);
int outdatedInstalled(const CommandLine& line);
int updateInstalled(const CommandLine& line);
int rollbackInstalled(const CommandLine& line);
int forgetInstalled(const CommandLine& line);

inline constexpr const char* noLedger = "找不到用户数据目录，无法读取安装记录。";
inline constexpr const char* noRecord = "没有找到这个目录的安装记录。";

// The install records, after finishing or undoing whatever an interrupted update left.
std::optional<InstallLedger> records();
// The folder an operand names, spelled as the installer returns folders: absolute, without ".", ".."
// or trailing "/". Only the text is changed; the folder itself is looked at through the record.
std::filesystem::path folderOf(const std::string& operand);
void reportDamaged(const InstallLedger::Listing& listing);
// The records that `FOLDER | --all` names (damaged ones named on standard error), or the exit status
// when the words or the ledger do not allow it.
std::expected<std::vector<InstallLedger::Entry>, int> chosenRecords(const CommandLine& line);
json verificationJson(const std::filesystem::path& folder, const InstalledSkill::Verification& verification);
// What differs, one line per path, or that the folder is intact or gone.
void printVerification(std::ostream& out, const std::filesystem::path& folder,
                       const InstalledSkill::Verification& verification);
// Whether two spellings of a commit id name the same commit.
bool sameCommit(std::string_view a, std::string_view b);

// Prints `message` alone as the last line of standard error; returns `failed`.
int failure(const std::string& message);
// Prints one line on standard error: what is wrong with the words (a sentence) and where the usage of
// `command` (of the whole program when empty) is found; returns `misused`.
int misuse(const std::string& message, const std::string& command);
// Prints the usage of `command`, or of every subcommand when empty, on standard output.
int help(const std::string& command);

// The scan's findings as a list of {file, line, kind, detail}; `line` is null for a whole file.
json findingsJson(const ContentScan& scan);
// The summary lines and the full list of findings, or one line saying the package is clean.
void printScan(std::ostream& out, const ContentScan& scan);
// Prints the scan of the package that install prepares on standard error as soon as it arrives, before
// anything is written; nothing with --json alone.
[[nodiscard]] Subscription showScanBeforeInstall(const SkillFinder& finder, const CommandLine& line);

json optionalText(const std::optional<std::string>& value);
// One JSON document on one line; invalid UTF-8 is replaced rather than thrown on.
std::string dump(const json& value);
// Text from the catalogue or a repository made safe for a terminal: control characters (which could
// start an escape sequence that rewrites the screen or the window title) become U+FFFD.
std::string printable(const std::string& text);

} // namespace ostrel::cli
