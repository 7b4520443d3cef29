// What a folder holds as a test compares it, before and after a command.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace ostrel::test {

// Every entry below `folder` as a test sees it without following links: type, content or link target.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder))
        return entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto relative = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            entries[relative] = "link -> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[relative] = "folder";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            entries[relative] = "file: " + std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return entries;
}

} // namespace ostrel::test
