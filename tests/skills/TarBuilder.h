// Builds tar streams block by block, for archives that git would never write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace ostrel::test {

class TarBuilder {
public:
    struct Header {
        std::string name;
        char type = '0';
        std::string content;
        std::string prefix;
        // Replaces the octal size field (e.g. to announce more than follows); the content is still written.
        std::optional<std::string> sizeField;
        // Added to the correct checksum.
        int checksumError = 0;
        // Replaces the eight bytes of magic and version ("ustar\0" "00", as git writes them).
        std::optional<std::string> magic;

        Header(std::string name, char type, std::string content = {}, std::string prefix = {})
            : name(std::move(name)), type(type), content(std::move(content)), prefix(std::move(prefix)) {}
    };

    // Starts with the pax global header that names `commit`, as git archive does.
    static TarBuilder forCommit(const std::string& commit);

    TarBuilder& add(const Header& header);
    TarBuilder& file(const std::string& name, const std::string& content) {
        return add({name, '0', content});
    }
    TarBuilder& directory(const std::string& name) { return add({name, '5', ""}); }
    // A pax extended header whose content is `records` as given.
    TarBuilder& pax(const std::string& records) { return add({"PaxHeaders/x", 'x', records}); }
    // One well-formed pax path record.
    static std::string pathRecord(const std::string& path);
    TarBuilder& raw(const std::string& bytes);
    // The two zero blocks of the end marker.
    TarBuilder& end();

    const std::string& bytes() const { return bytes_; }
    std::string gzip() const;

private:
    std::string bytes_;
};

// One gzip member holding `data`.
std::string gzip(const std::string& data);

} // namespace ostrel::test
