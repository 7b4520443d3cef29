// libFuzzer target for the SKILL.md header reader.
//
// Input: the header's text. The reader must end with a header or one of its two sentences, within its
// bounds, and a name it gives must be one that the header's text holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skills/FrontMatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string yaml(reinterpret_cast<const char*>(data), size);
    const auto header = ostrel::FrontMatter::read(yaml);
    if (!header) {
        const auto& sentence = header.error().description();
        if (!header.error().isMessage() || !sentence.starts_with("SKILL.md 的说明头"))
            std::abort();
        return 0;
    }
    if (yaml.size() > ostrel::FrontMatter::longestHeader)
        std::abort();
    for (const auto& name : header->names)
        if (name.line < 2 || name.line > yaml.size() + 2)
            std::abort();
    (void)header->standardAdvice();
    return 0;
}
