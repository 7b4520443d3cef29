// libFuzzer target for the whole-package check.
//
// Input: the Skill's name up to the first line feed, then pairs of path and content, each ended by a zero
// byte.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "skills/SkillPackage.h"

// No length fields are used, so most mutations still parse: `demo`, a line feed, `SKILL.md`, a
// zero byte and `text` give the name "demo" and one file. An accepted package must hold SKILL.md,
// stay within both limits and have paths that pass safe(); a rejection must carry a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string_view::npos) {
        return 0;
    }
    ostrel::SkillPackage package{std::string(input.substr(0, newline)),
                                 "owner/tools",
                                 "skill",
                                 "0123456789abcdef0123456789abcdef01234567",
                                 {}};
    input.remove_prefix(newline + 1);
    while (!input.empty()) {
        const auto pathEnd = input.find('\0');
        const auto path = input.substr(0, pathEnd);
        // Without a closing zero byte the piece runs to the end and the input is emptied; npos + 1
        // would wrap to 0 and the loop would not end.
        input.remove_prefix(pathEnd == std::string_view::npos ? input.size() : pathEnd + 1);
        // A path with nothing after it gets empty content, and a repeated path keeps its last.
        const auto contentEnd = input.find('\0');
        package.files[std::string(path)] = std::string(input.substr(0, contentEnd));
        input.remove_prefix(contentEnd == std::string_view::npos ? input.size() : contentEnd + 1);
    }

    const auto result = package.validateFiles();
    if (result) {
        if (!package.files.contains("SKILL.md") || package.files.size() > ostrel::SkillPackage::maxFiles) {
            std::abort();
        }
        for (const auto& [key, content] : package.files) {
            if (!ostrel::SkillPackage::safe(key) || content.size() > ostrel::SkillPackage::maxFileSize) {
                std::abort();
            }
        }
    } else if (!result.error().isMessage()) {
        std::abort();
    }
    return 0;
}
