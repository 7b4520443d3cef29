// The rules that decide whether a Skill's source and files may be installed at all. Every rule refuses
// rather than repairs: nothing is trimmed or skipped to make a package pass.
#include "skills/SkillPackage.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "skills/FrontMatter.h"
#include "skills/Utf8.h"

namespace ostrel {
namespace {

constexpr std::size_t maxPathBytes = 1024;
constexpr std::size_t maxComponents = 16;
constexpr std::size_t maxComponentBytes = 240;

// Skill folders of local tools that repositories commonly carry; the folder itself is hidden, its Skills are
// not.
constexpr std::array<std::string_view, 5> toolFolders = {
    ".agents/skills/", ".claude/skills/", ".codex/skills/", ".github/skills/", ".github/plugins/"};

constexpr std::string_view lfsPointerPrefix = "version https://git-lfs.github.com/spec/";

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One run of characters from `allowed` (ASCII letters and digits always belong), `min` to `max` long.
bool run(std::string_view text, std::string_view allowed, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) {
        return false;
    }
    for (char c : text) {
        if (!isAsciiAlnum(c) && allowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool forbidden(UChar32 c) {
    if (c == '\\' || c == ':' || c == '%' || c == '?' || c == '#') {
        return true;
    }
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
        return true;
    }
    const auto category = u_charType(c);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

bool safeComponent(std::string_view piece) {
    if (piece.empty() || piece.size() > maxComponentBytes || piece.front() == '.' || piece.back() == '.') {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    const auto length = static_cast<int32_t>(piece.size());
    int32_t i = 0;
    UChar32 c = 0;
    bool first = true;
    while (i < length) {
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || forbidden(c) || (first && u_isUWhiteSpace(c))) {
            return false;
        }
        first = false;
    }
    return !u_isUWhiteSpace(c);
}

// White space as a front-matter line may carry it: spaces of every kind and tabs, not line breaks.
bool isBlank(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// `line` without leading and trailing code points for which `drop` holds.
template <class Drop> std::string_view trimmed(std::string_view line, Drop drop) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    int32_t start = 0;
    auto end = static_cast<int32_t>(line.size());
    while (start < end) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!drop(c)) {
            break;
        }
        start = next;
    }
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (!drop(c)) {
            break;
        }
        end = previous;
    }
    return line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isLowerHexId(std::string_view text) {
    if (text.size() != 40) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// SKILL.md must open with a front matter that YAML reads and be followed by a body.
Result<FrontMatter> readSkillFile(std::string_view content) {
    if (!utf8::valid(content)) {
        return fail(SkillPackageError("未找到有效的 SKILL.md。"));
    }
    std::string text;
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
            continue;
        }
        text.push_back(content[i]);
    }
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    for (;;) {
        const auto end = rest.find('\n');
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }

    const Failure incomplete = SkillPackageError("SKILL.md 缺少完整的说明头或正文。");
    // The opening marker may carry byte-order marks and plain spaces, nothing else: tools that read the front
    // matter look for "---" at the start of the file.
    if (lines.size() < 2 || trimmed(lines[0], [](UChar32 c) { return c == 0xFEFF || c == ' '; }) != "---") {
        return fail(incomplete);
    }
    std::size_t closing = 1;
    while (closing < lines.size() && trimmed(lines[closing], isBlank) != "---") {
        ++closing;
    }
    if (closing == lines.size()) {
        return fail(incomplete);
    }
    bool body = false;
    for (std::size_t i = closing + 1; i < lines.size() && !body; ++i) {
        body = !trimmed(lines[i], [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }).empty();
    }
    if (!body) {
        return fail(incomplete);
    }

    // The header is YAML, read as the agents that load the Skill read it: quotes, comments and folded
    // scalars give the same name as a plain value.
    std::string yaml;
    for (std::size_t i = 1; i < closing; ++i) {
        yaml.append(lines[i]);
        yaml.push_back('\n');
    }
    return FrontMatter::read(yaml);
}

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool SkillPackage::safe(std::string_view text) {
    if (text.empty() || text.size() > maxPathBytes) {
        return false;
    }
    std::size_t pieces = 0;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('/', start);
        if (++pieces > maxComponents || !safeComponent(text.substr(start, end - start))) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool SkillPackage::hidden(std::string_view text) {
    if (safe(text) || text.empty() || text.size() > maxPathBytes) {
        return false;
    }
    // The same path with each hidden component's dots taken away must be safe.
    std::string visible;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('/', start);
        auto piece = text.substr(start, end - start);
        if (piece.starts_with('.')) {
            piece.remove_prefix(std::min(piece.find_first_not_of('.'), piece.size()));
            if (piece.empty()) {
                return false; // "." or ".."
            }
        }
        visible.append(start == 0 ? "" : "/").append(piece);
        if (end == std::string_view::npos) {
            return safe(visible);
        }
        start = end + 1;
    }
}

Result<void> SkillPackage::validate(std::string_view repository, std::string_view path,
                                    std::string_view name) {
    const Failure invalid = SkillPackageError("请核对 GitHub 仓库、Skill 目录和英文名称。");
    const auto slash = repository.find('/');
    if (slash == std::string_view::npos) {
        return fail(invalid);
    }
    const auto owner = repository.substr(0, slash);
    const auto repo = repository.substr(slash + 1);
    if (!run(owner.substr(0, 1), "", 1, 1) || !run(owner.substr(1), "-", 0, 38) ||
        !run(repo.substr(0, 1), "_-", 1, 1) || !run(repo.substr(1), "_.-", 0, 99)) {
        return fail(invalid);
    }

    bool folder = path.empty() || safe(path);
    for (auto prefix : toolFolders) {
        folder = folder || (path.starts_with(prefix) && safe(path.substr(prefix.size())));
    }
    if (!folder) {
        return fail(invalid);
    }

    if (!run(name.substr(0, 1), "", 1, 1) || !run(name.substr(1), "._-", 0, 99) || !safe(name)) {
        return fail(invalid);
    }
    return {};
}

std::string SkillPackage::blobId(std::string_view content) {
    const std::string header = "blob " + std::to_string(content.size()) + std::string(1, '\0');
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), header.data(), header.size()) != 1 ||
        EVP_DigestUpdate(context.get(), content.data(), content.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return {}; // matches no id, so a file that cannot be hashed is never accepted
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    for (unsigned int i = 0; i < length; ++i) {
        id.push_back(hex[digest[i] >> 4]);
        id.push_back(hex[digest[i] & 0xF]);
    }
    return id;
}

bool SkillPackage::matchesBlob(std::string_view content, std::int64_t size, std::string_view id) {
    return size >= 0 && content.size() == static_cast<std::uint64_t>(size) && isLowerHexId(id) &&
           blobId(content) == id;
}

bool SkillPackage::isLfsPointer(std::string_view content) {
    return content.starts_with(lfsPointerPrefix);
}

Result<void> SkillPackage::validateFiles() const {
    if (auto valid = validate(repository, path, name); !valid) {
        return valid;
    }

    bool withinLimits = isLowerHexId(commit) && files.size() <= maxFiles;
    std::size_t total = 0;
    for (const auto& [key, content] : files) {
        withinLimits = withinLimits && content.size() <= maxFileSize;
        total += content.size();
    }
    if (!withinLimits || total > maxTotalSize) {
        return fail(SkillPackageError("版本无效或安装包超出大小限制。"));
    }

    std::set<std::string> seen;
    std::vector<std::string> refused;
    for (const auto& [key, content] : files) {
        if (!safe(key) || !seen.insert(utf8::lowercased(key)).second) {
            refused.push_back(key);
        }
    }
    // What was left out must be hidden and absent, or the record would call a real file deliberately missing.
    for (const auto& key : skipped) {
        if (!hidden(key) || files.contains(key)) {
            refused.push_back(key);
        }
    }
    if (!refused.empty()) {
        return fail(SkillPackageError("安装包中含有隐藏、重复或不安全的路径。", std::move(refused)));
    }

    const auto skill = files.find("SKILL.md");
    if (skill == files.end()) {
        return fail(SkillPackageError("未找到有效的 SKILL.md。"));
    }
    auto header = readSkillFile(skill->second);
    if (!header)
        return fail(header.error());
    if (header->name() != name)
        return fail(SkillPackageError("SKILL.md 的名称与所选 Skill 不一致。"));
    return {};
}

std::optional<FrontMatter> SkillPackage::frontMatter() const {
    const auto skill = files.find("SKILL.md");
    if (skill == files.end())
        return std::nullopt;
    auto header = readSkillFile(skill->second);
    return header ? std::optional(std::move(*header)) : std::nullopt;
}

} // namespace ostrel
