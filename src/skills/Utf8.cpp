/*
 * Checks and lower-cases byte strings through ICU. The two functions are independent and hold no
 * state: one walks the bytes code point by code point, the other takes a byte-wise path for pure
 * ASCII and converts through UTF-16 for the rest.
 */
#include "skills/Utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ostrel::utf8 {

bool valid(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // ICU indexes with int32_t, so a longer text is rejected before the narrowed length is used.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        // Advances i past one sequence and sets c negative when it is ill-formed.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string lowercased(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    std::string result;
    if (ascii) {
        result.assign(text);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return result;
    }
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    unicode.toUTF8String(result);
    return result;
}

} // namespace ostrel::utf8
