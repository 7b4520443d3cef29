/*
 * Keeps the table of hosts and answers questions about a host's skills folder from its row; an
 * unknown id falls to the last one. The functions fit one sequence: `homeFolder` feeds
 * `startFolder`, `targetFolder` adjusts the user's pick, and `checkFolder` judges the result.
 * Picks are compared as text, without looking at the disk.
 */
#include "skills/SkillHost.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace ostrel {
namespace {

constexpr std::array<SkillHost, 4> hosts{{
    {"codex", "Codex", ".agents/skills"},
    {"claudeCode", "Claude Code", ".claude/skills"},
    {"codexExisting", "Codex（已有目录）", ".codex/skills"},
    {"generic", "自定义", "skills"},
}};

constexpr const SkillHost& generic = hosts.back();

bool isGeneric(const SkillHost& host) {
    // Comparing addresses works because `of` returns references into `hosts`; a copied row would
    // not count as generic.
    return &host == &generic;
}

// The path as text without trailing separators ("/a/skills/" names the same folder as "/a/skills").
std::string_view trimmed(const std::string& text) {
    std::string_view view = text;
    while (view.size() > 1 && view.back() == '/')
        view.remove_suffix(1);
    return view;
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view firstComponent(std::string_view path) {
    return path.substr(0, path.find('/'));
}

} // namespace

std::span<const SkillHost> SkillHost::all() {
    return hosts;
}

const SkillHost& SkillHost::of(const std::string& id) {
    for (const auto& host : hosts)
        if (id == host.id)
            return host;
    return generic;
}

std::string SkillHost::canonical(const std::string& id) {
    return of(id).id;
}

std::optional<std::filesystem::path> SkillHost::homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // Doubles the buffer while the entry does not fit: 16384 bytes reach 1 MiB after six
        // rounds, and another ERANGE then gives none.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return std::nullopt;
        return std::filesystem::path(found->pw_dir);
    }
}

std::optional<std::filesystem::path>
SkillHost::startFolder(const std::string& host, const std::optional<std::filesystem::path>& home) {
    const auto& chosen = of(host);
    if (isGeneric(chosen) || !home)
        return std::nullopt;
    return *home / chosen.folder;
}

std::filesystem::path SkillHost::targetFolder(const std::filesystem::path& picked, const std::string& host) {
    const auto& chosen = of(host);
    // The generic folder is just "skills", so without this return a picked /work/skills would
    // become /work/skills/skills.
    if (isGeneric(chosen))
        return picked;
    const auto last = lastComponent(trimmed(picked.native()));
    // For "claudeCode", /home/u/.claude/ is trimmed, ends in ".claude" and gains "skills";
    // /home/u/.claude/skills ends in "skills" and stays as picked.
    return last == firstComponent(chosen.folder) ? std::filesystem::path(trimmed(picked.native())) / "skills"
                                                 : picked;
}

Result<void> SkillHost::checkFolder(const std::filesystem::path& folder, const std::string& host) {
    const auto& chosen = of(host);
    const auto path = trimmed(folder.native());
    // The added "/" makes the suffix match whole components: /home/u/my.claude/skills is refused
    // for .claude/skills.
    const bool accepted = lastComponent(path) == "skills" &&
                          (isGeneric(chosen) || path.ends_with("/" + std::string(chosen.folder)));
    if (!accepted)
        return fail(Failure::message("请选择 " + std::string(chosen.folder) +
                                     " 目录本身。其他宿主可选择「自定义」后指定 skills 目录。"));
    return {};
}

} // namespace ostrel
