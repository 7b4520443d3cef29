// The subcommands that drive the skill finder model: the same flow, checks and messages as the panel.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "catalog/CatalogError.h"
#include "cli/Commands.h"
#include "cli/FinderSession.h"
#include "skills/MethodTarget.h"
#include "skills/SkillHost.h"

namespace ostrel::cli {

namespace {

const char* const unsupportedHost = "该资源不支持当前应用，请改选其他应用。";
const char* const notLocal = "请选择本机安装目录。";
const char* const declined = "未安装，没有写入任何文件。";

// The model's sentences as the terminal says them: the window's "unavailable" is, for an id typed here,
// an id the catalogue does not know.
std::string worded(const std::string& message, const CommandLine& line) {
    if (message == CatalogError::gone().message())
        return "没有找到 ID 为 " + line.operand + " 的资源。可用 ostrel-skill search 查找。";
    return message;
}

// The window's folder message speaks of its chooser; here the folder is --dir, and another host is
// --host generic.
std::string folderRefusal(const std::string& host) {
    const SkillHost& chosen = SkillHost::of(host);
    const std::string folder = chosen.folder;
    if (folder == SkillHost::recommended("generic"))
        return "--dir 须是名为 skills 的目录，例如 ~/tools/skills。";
    const std::string parent = folder.substr(0, folder.find('/'));
    return "--host " + host + " 的 --dir 须以 " + folder + " 结尾（或是其上一级 " + parent +
           "）。要装到其他名为 skills 的目录，请用 --host generic。";
}

std::string securityWord(const std::string& status) {
    if (status == "passed")
        return "通过";
    if (status == "attention")
        return "需要留意";
    if (status == "unknown")
        return "暂无记录";
    return status;
}

void printSecurity(std::ostream& out, const InstallGuide& guide) {
    out << "安全检查：" << printable(securityWord(guide.security.status)) << '\n';
    for (const auto& warning : guide.warnings())
        out << "  ! " << printable(warning) << '\n';
}

// On a terminal, a guide that needs attention is installed only when the person says so.
bool confirmed(const InstallGuide& guide, const CommandLine& line) {
    if (guide.security.status != "attention" || line.has("--yes") || !isatty(STDIN_FILENO) ||
        !isatty(STDERR_FILENO))
        return true;
    // Nothing is written yet: Ctrl-C at the question ends the program there.
    const Interruption::Immediate atOnce;
    std::cerr << "这个 Skill 的安装指南需要留意，仍要安装吗？[y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::cerr << '\n'; // no answer, and no echo of one to end the line
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes";
}

std::vector<std::string> sortedFiles(const SkillPackage& package) {
    std::vector<std::string> files;
    for (const auto& [path, content] : package.files)
        files.push_back(path);
    std::ranges::sort(files);
    return files;
}

// `path` without its "." components, which name the folder they stand in (`--dir .`); ".." is kept for
// the installer to refuse, since a step up through a link leads elsewhere than the text says.
std::filesystem::path withoutDots(const std::filesystem::path& path) {
    std::filesystem::path out;
    for (const auto& part : path)
        if (part != "." && !part.empty())
            out /= part;
    return out;
}

// A failure of the model, with the entries a package rule refused: all of them in JSON, and a hint when
// they are hidden files that --skip-hidden would leave out.
int refusal(const SkillFinder& finder, const CommandLine& line) {
    const auto& paths = *finder.errorPaths();
    if (line.has("--json") && !paths.empty())
        std::cout << dump(json{{"error", **finder.error()},
                               {"paths", paths},
                               {"skippable", *finder.hiddenSkippable()}})
                  << '\n';
    if (*finder.hiddenSkippable() && !line.has("--skip-hidden")) {
        std::cout.flush();
        std::cerr << "这些都是隐藏文件，可用 ostrel-skill install --skip-hidden 跳过它们后安装。\n";
    }
    return failure(worded(**finder.error(), line));
}

// Opens the detail of `line`'s resource and waits until its package is verified; the exit status when
// that fails.
std::optional<int> prepare(FinderSession& session, const CommandLine& line) {
    auto& finder = session.finder();
    // The one line of progress a person needs: a large repository is read file by file instead.
    const auto roadChanged = finder.progress().observe([](const std::string& text) {
        if (text == SkillPackage::largeRepository)
            std::cerr << text << '\n';
    });
    finder.prepare(line.operand, line.option("--version"), line.has("--skip-hidden"));
    if (!session.runUntilIdle())
        return interrupted;
    if (finder.error()->has_value())
        return refusal(finder, line);
    return std::nullopt;
}

// Receives the method instead of a chat draft.
class Printer : public MethodTarget {
public:
    void useReference(const SkillCatalog::Reference& reference, const std::string&,
                      std::function<void(Result<void>)> done) override {
        reference_ = reference;
        done({});
    }
    const std::optional<SkillCatalog::Reference>& reference() const { return reference_; }

private:
    std::optional<SkillCatalog::Reference> reference_;
};

} // namespace

int search(const CommandLine& line) {
    const auto type = line.option("--type");
    FinderSession session;
    auto& finder = session.finder();
    finder.setQuery(line.operand);
    finder.setType(type.value_or(SkillFinder::typeOf(line.operand)));
    if (line.has("--priority"))
        finder.setPriorityTopic(line.operand);
    finder.search();
    // An install request with one exact match goes on to its detail; the list is what is asked for here.
    if (!session.runUntil([&] { return finder.progress().get() != SkillFinder::searching; }))
        return interrupted;
    if (finder.error()->has_value())
        return failure(**finder.error());

    const auto& matches = *finder.matches();
    if (line.has("--json")) {
        json out = json::array();
        for (const auto& match : matches)
            out.push_back({
                {"id", match.id},
                {"type", match.type},
                {"name", match.name()},
                {"purpose", match.purpose()},
                {"currentVersionId", optionalText(match.currentVersionId)},
                {"platformNote", optionalText(match.platformNote)},
            });
        std::cout << dump(out) << '\n';
        return succeeded;
    }
    if (matches.empty() && !finder.submitted()->empty()) {
        std::cout << "没有找到匹配的" << (*finder.type() == "skill" ? " Skill" : " Prompt")
                  << "。试试英文名称或更短的用途。\n";
        return succeeded;
    }
    for (const auto& match : matches) {
        std::cout << printable(match.name());
        if (match.purpose() != match.name())
            std::cout << "  ·  " << printable(match.purpose());
        if (match.platformNote)
            std::cout << "（" << printable(*match.platformNote) << "）";
        std::cout << '\n';
        const std::string version = match.currentVersionId ? " --version " + *match.currentVersionId : "";
        if (match.type == "skill")
            std::cout << "    ostrel-skill install" << version << ' ' << match.id << '\n';
        else
            std::cout << "    ostrel-skill reference --kind " << match.type << version << ' ' << match.id
                      << '\n';
    }
    return succeeded;
}

int show(const CommandLine& line) {
    FinderSession session;
    if (const auto status = prepare(session, line))
        return *status;
    const auto& finder = session.finder();
    const auto& guide = **finder.guide();
    const auto& package = **finder.package();
    const auto files = sortedFiles(package);
    if (line.has("--json")) {
        const json out = {
            {"guide",
             {
                 {"id", guide.id},
                 {"name", guide.name},
                 {"displayName", guide.displayName},
                 {"versionId", guide.versionId},
                 {"repository", package.repository},
                 {"path", package.path},
                 {"commit", package.commit},
                 {"security", {{"status", guide.security.status}, {"warnings", guide.warnings()}}},
             }},
            {"files", files},
            {"findings", findingsJson(**finder.scan())},
            {"findingsOmitted", (*finder.scan())->omitted()},
        };
        std::cout << dump(out) << '\n';
        return succeeded;
    }
    std::cout << printable(guide.displayName) << "（" << printable(guide.name) << "）\n";
    std::cout << "仓库：" << package.repository << '\n';
    std::cout << "目录：" << (package.path.empty() ? "/" : package.path) << '\n';
    std::cout << "提交：" << package.commit << '\n';
    printSecurity(std::cout, guide);
    std::cout << "文件（" << files.size() << "）：\n";
    for (const auto& file : files)
        std::cout << "  " << file << '\n';
    printScan(std::cout, **finder.scan());
    return succeeded;
}

int install(const CommandLine& line) {
    const std::string host = line.option("--host").value_or("codex");
    FinderSession session;
    auto& finder = session.finder();
    finder.setRefuseHidden(line.has("--refuse-hidden"));
    const auto scanShown = showScanBeforeInstall(finder, line);
    finder.setHost(host);

    std::filesystem::path folder;
    std::optional<std::filesystem::path> access;
    if (const auto dir = line.option("--dir")) {
        std::error_code error;
        access = std::filesystem::absolute(*dir, error);
        if (error)
            return failure(notLocal);
        access = withoutDots(*access);
        folder = SkillHost::targetFolder(*access, host);
    } else {
        const auto home = SkillHost::homeFolder();
        if (!home)
            return failure(notLocal);
        folder = *home / finder.recommended();
    }
    // A folder the host does not read is refused before anything is downloaded.
    if (!SkillHost::checkFolder(folder, host))
        return failure(folderRefusal(host));
    if (const auto status = prepare(session, line))
        return *status;
    if (finder.unsupported())
        return failure(unsupportedHost);
    // The guide's own warnings go with the scan: what the package will do once the host runs it.
    if (!line.has("--json") || line.has("--refuse-hidden"))
        printSecurity(std::cerr, **finder.guide());
    if (!confirmed(**finder.guide(), line))
        return failure(declined);
    finder.save(folder);
    if (!session.runUntilIdle())
        return interrupted;
    if (finder.error()->has_value()) {
        // The folder's own faults name no folder; the terminal says which one.
        if (finder.errorPaths()->empty()) {
            std::cout.flush();
            std::cerr << "安装目录：" << printable(folder.string()) << '\n';
        }
        return refusal(finder, line);
    }
    const std::string installed = finder.saved()->value_or(std::filesystem::path()).string();
    const auto& skipped = (*finder.package())->skipped;
    if (line.has("--json")) {
        std::cout << dump(json{{"installed", installed},
                               {"skipped", skipped},
                               {"findings", findingsJson(**finder.scan())}})
                  << '\n';
    } else {
        std::cout << installed << '\n';
        if (!skipped.empty()) {
            std::string names;
            for (const auto& path : skipped)
                names += (names.empty() ? "" : "、") + printable(path);
            std::cout.flush();
            std::cerr << "已跳过 " << skipped.size() << " 个隐藏文件：" << names << '\n';
        }
    }
    if (finder.recordWarning()->has_value()) {
        std::cout.flush();
        std::cerr << **finder.recordWarning() << '\n';
    }
    return succeeded;
}

int reference(const CommandLine& line) {
    const auto kind = line.option("--kind");
    const auto version = line.option("--version");
    FinderSession session;
    auto& finder = session.finder();
    const auto printer = std::make_shared<Printer>();
    finder.useMethod(line.operand, *kind, version, printer);
    if (!session.runUntilIdle())
        return interrupted;
    if (finder.handoffError()->has_value())
        return failure(worded(**finder.handoffError(), line));
    // Idle without a hand-off error means the printer took the reference: it answers at once.
    const auto& method = *printer->reference();
    std::cout << printable(method.label) << '\n' << printable(method.link) << '\n';
    return succeeded;
}

} // namespace ostrel::cli
