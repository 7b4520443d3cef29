// Reads the page-side scripts and styles shipped with the application, by file name ("Desktop.js").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class ResourceReader {
public:
    virtual ~ResourceReader() = default;
    // The file's UTF-8 text; none when it is missing or unreadable.
    virtual std::optional<std::string> read(std::string_view name) const = 0;
};

} // namespace ostrel
