/*
 * Turns a package rule and the entries it refused into one sentence, quoting just the first entry,
 * in escaped form, and closing with the full stop taken off the rule.
 */
#include "skills/SkillPackageError.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ostrel {
namespace {

// `path` with every character that is not plainly visible (controls, format and bidirectional
// characters, bytes that are not UTF-8) written as \u{…} or \xNN.
std::string visible(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(path.data());
    const auto length = static_cast<int32_t>(path.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        // Moves `i` past at least one byte even on malformed input, where `c` turns negative, so
        // the loop always ends.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            for (int32_t b = start; b < i; ++b)
                out += std::string("\\x") + digits[bytes[b] >> 4] + digits[bytes[b] & 0xF];
            continue;
        }
        const auto category = u_charType(c);
        if (c == '\\' || category == U_CONTROL_CHAR || category == U_FORMAT_CHAR ||
            category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR) {
            std::string hex;
            // Takes digits from the lowest up; `hex.empty()` lets U+0000 still yield "0".
            for (UChar32 rest = c; rest > 0 || hex.empty(); rest >>= 4)
                hex.insert(hex.begin(), digits[rest & 0xF]);
            out += c == '\\' ? "\\\\" : "\\u{" + hex + "}";
            continue;
        }
        out.append(path.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

} // namespace

std::string SkillPackageError::named(const std::string& rule, const std::vector<std::string>& refused) {
    static const std::string stop = "。";
    if (refused.empty())
        return rule;
    const std::string lead = rule.ends_with(stop) ? rule.substr(0, rule.size() - stop.size()) : rule;
    // The total includes the entry shown: three refused give " 等 3 项", one gives nothing.
    const std::string count = refused.size() > 1 ? " 等 " + std::to_string(refused.size()) + " 项" : "";
    return lead + "：" + visible(refused.front()) + count + stop;
}

} // namespace ostrel
