#include "skills/ContentScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

using Kind = ContentScan::Kind;

constexpr std::size_t longestDecoded = 200;

bool isTag(UChar32 c) {
    return c >= 0xE0000 && c <= 0xE007F;
}

// Variation selectors: one after a character picks its form (an emoji's, an ideograph's); a run of them
// shows nothing, and each can carry a byte (VS1 to VS16 are 0 to 15, VS17 to VS256 are 16 to 255).
bool isSelector(UChar32 c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

char selectorByte(UChar32 c) {
    return static_cast<char>(c <= 0xFE0F ? c - 0xFE00 : c - 0xE0100 + 16);
}

bool isBidi(UChar32 c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters that take no room on screen, so that a word holding one reads like the word without it.
bool isZeroWidth(UChar32 c) {
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF || c == 0x180E ||
           (c >= 0x2061 && c <= 0x2064);
}

// Characters looked at as runs: tag characters, variation selectors, zero-width characters (0: none).
int runClass(UChar32 c) {
    return isTag(c) ? 1 : isSelector(c) ? 2 : isZeroWidth(c) ? 3 : 0;
}

// Characters that a file list shows as nothing or as a blank: a name holding one is not the name it shows.
bool hidesInName(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c != ' ' && u_isUWhiteSpace(c)) || c == 0x2800 ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isJoiner(UChar32 c) {
    return c == 0x200C || c == 0x200D;
}

bool isWordCharacter(UChar32 c) {
    return u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// The joiners are part of ordinary spelling in Arabic, Persian and the Indic scripts; between letters of
// these scripts, which never use them, they only hide something.
bool joinerIsForeign(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_COMMON:
        return U_SUCCESS(status);
    default:
        return false;
    }
}

std::string codePoint(UChar32 c) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 20; shift >= 0; shift -= 4)
        if ((c >> shift) != 0 || shift < 16)
            text += digits[(c >> shift) & 0xF];
    return "U+" + text;
}

void appendEscaped(std::string& out, UChar32 c) {
    if (c == '\\' || c == '"') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
    } else {
        out += "\\u{" + codePoint(c).substr(2) + "}";
    }
}

// `bytes` as printable ASCII: other characters as \u{…}, bytes that are not UTF-8 as \xNN.
std::string escaped(std::string_view bytes) {
    std::string out;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c >= 0) {
            appendEscaped(out, c);
            continue;
        }
        static constexpr char digits[] = "0123456789ABCDEF";
        for (int32_t b = start; b < i; ++b)
            out += std::string("\\x") + digits[data[b] >> 4] + digits[data[b] & 0xF];
    }
    return out;
}

// `file` as a file list would have to show it: characters that show as nothing as \u{…}, the rest as is.
std::string visibleName(std::string_view file) {
    std::string out;
    const auto* data = reinterpret_cast<const uint8_t*>(file.data());
    const auto length = static_cast<int32_t>(file.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c < 0 || hidesInName(c))
            out += escaped(file.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        else
            out.append(file.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

// A name part that is not ASCII but that the confusable skeleton of Unicode's security mechanisms maps to
// ASCII only ("SKІLL.md" with a Cyrillic І, "ＳＫＩＬＬ.md"): it reads as an ASCII name it is not.
bool imitatesAscii(std::string_view part) {
    if (std::ranges::all_of(part, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<USpoofChecker, decltype(&uspoof_close)> checker(uspoof_open(&status), uspoof_close);
    if (U_FAILURE(status))
        return false;
    std::string skeleton(part.size() * 4 + 16, '\0');
    const int32_t length =
        uspoof_getSkeletonUTF8(checker.get(), 0, part.data(), static_cast<int32_t>(part.size()),
                               skeleton.data(), static_cast<int32_t>(skeleton.size()), &status);
    if (U_FAILURE(status))
        return false;
    skeleton.resize(static_cast<std::size_t>(length));
    return std::ranges::all_of(skeleton, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The finding about `path` itself, if its name hides a character or imitates an ASCII name.
std::optional<ContentScan::Finding> nameFinding(const std::string& path) {
    const auto* data = reinterpret_cast<const uint8_t*>(path.data());
    const auto length = static_cast<int32_t>(path.size());
    std::string hidden;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(data, i, length, c);
        if (c >= 0 && hidesInName(c))
            hidden += (hidden.empty() ? "" : " ") + codePoint(c);
    }
    if (!hidden.empty())
        return ContentScan::Finding{path, 0, Kind::fileName,
                                    "\"" + escaped(path) + "\" 含看不见的 " + hidden};
    for (std::size_t start = 0; start <= path.size();) {
        const auto slash = std::min(path.find('/', start), path.size());
        const std::string_view part = std::string_view(path).substr(start, slash - start);
        if (imitatesAscii(part)) {
            std::string foreign;
            const auto* bytes = reinterpret_cast<const uint8_t*>(part.data());
            const auto size = static_cast<int32_t>(part.size());
            for (int32_t i = 0; i < size;) {
                UChar32 c;
                U8_NEXT(bytes, i, size, c);
                if (c >= 0x80)
                    foreign += (foreign.empty() ? "" : " ") + codePoint(c);
            }
            return ContentScan::Finding{path, 0, Kind::fileName,
                                        "\"" + escaped(path) + "\" 中的 " + foreign + " 形似 ASCII 字符"};
        }
        start = slash + 1;
    }
    return std::nullopt;
}

// Whether byte `b`, after `p1` and `p2`, may be part of something to find or of ill-formed UTF-8: 0 when it
// is plainly part of a character that no check looks for. Only `&` and `|`, so that the loop runs on
// vector registers.
inline std::uint8_t suspect(std::uint8_t b, std::uint8_t p1, std::uint8_t p2) {
    const std::uint8_t continuation = (b & 0xC0) == 0x80;
    const std::uint8_t expected =
        ((p1 >= 0xC2) & (p1 <= 0xDF)) | ((p1 & 0xF0) == 0xE0) | ((p2 & 0xF0) == 0xE0);
    std::uint8_t out = continuation ^ expected;
    out |= (b >= 0xF0) | (b == 0xC0) | (b == 0xC1);                 // four-byte characters (tags), overlongs
    out |= (p2 == 0xE0) & (p1 < 0xA0);                              // an overlong three-byte form
    out |= (p2 == 0xED) & (p1 >= 0xA0);                             // a surrogate
    out |= (p2 == 0xE1) & (p1 == 0xA0) & (b == 0x8E);               // U+180E
    out |= (p2 == 0xE2) & (p1 == 0x80) & (b >= 0x8B) & (b <= 0x8D); // U+200B to U+200D
    out |= (p2 == 0xE2) & (p1 == 0x80) & (b >= 0xAA) & (b <= 0xAE); // U+202A to U+202E
    out |= (p2 == 0xE2) & (p1 == 0x81) & (b >= 0xA0) & (b <= 0xA9); // U+2060 to U+2069
    out |= (p2 == 0xEF) & (p1 == 0xBB) & (b == 0xBF);               // U+FEFF
    out |= (p2 == 0xEF) & (p1 == 0xB8) & (b >= 0x80) & (b <= 0x8F); // U+FE00 to U+FE0F
    out |= (b == 0x1B) | ((p1 == 0x0D) & (b != 0x0A));              // escape, a carriage return mid-line
    return out;
}

constexpr std::size_t blockSize = 64;

// For each block of `blockSize` bytes of `content`: whether some byte in it is suspect. One pass over the
// whole file, in vector registers, so that no line pays for a loop of its own.
std::vector<std::uint8_t> suspectBlocks(std::string_view content) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
    const std::size_t size = content.size();
    std::vector<std::uint8_t> blocks(size / blockSize + 1, 0);
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 2); ++i)
        blocks[0] |= suspect(data[i], i >= 1 ? data[i - 1] : 0, 0);
    for (std::size_t start = 0; start < size; start += blockSize) {
        std::uint8_t any = 0;
        for (std::size_t i = std::max<std::size_t>(start, 2); i < std::min(size, start + blockSize); ++i)
            any |= suspect(data[i], data[i - 1], data[i - 2]);
        blocks[start / blockSize] |= any;
    }
    if (size > 0) // a character cut off by the end of the file
        blocks[(size - 1) / blockSize] |= suspect(0, data[size - 1], size >= 2 ? data[size - 2] : 0);
    return blocks;
}

// User-perceived length aside, the characters of well-formed UTF-8: its bytes that start one.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    // Counted in runs that a one-byte counter can hold, which keeps the counting in vector registers.
    for (std::size_t start = 0; start < text.size(); start += 255) {
        std::uint8_t run = 0;
        for (std::size_t i = start; i < std::min(text.size(), start + 255); ++i)
            run += (static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80;
        count += run;
    }
    return count;
}

std::string extensionOf(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return {};
    std::string extension(path.substr(dot));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Files that are read as text: by people (.md, .txt, .rst) or by an interpreter.
bool isTextFile(std::string_view path) {
    static constexpr std::string_view extensions[] = {
        ".md",  ".markdown", ".txt", ".rst", ".sh",  ".bash", ".zsh", ".fish", ".py",  ".js", ".mjs",
        ".cjs", ".ts",       ".rb",  ".pl",  ".php", ".ps1",  ".bat", ".cmd",  ".lua", ".r",
    };
    return std::ranges::find(extensions, extensionOf(path)) != std::end(extensions);
}

} // namespace

// The lead byte of PNG and JPEG may have been replaced by U+FFFD upstream (a file once decoded as text),
// which leaves valid UTF-8 with the same meaning.
bool ContentScan::looksBinary(std::string_view content) {
    static constexpr std::string_view replaced = "\xEF\xBF\xBD";
    const auto after = [&](std::string_view lead, std::string_view rest) {
        return content.starts_with(lead) && content.substr(lead.size()).starts_with(rest);
    };
    using namespace std::string_view_literals;
    static constexpr std::string_view signatures[] = {
        "GIF87a"sv,
        "GIF89a"sv,
        "%PDF-"sv,
        "PK\x03\x04"sv,
        "PK\x05\x06"sv,
        "\x1F\x8B"sv,
        "BZh"sv,
        "\xFD"
        "7zXZ"sv,
        "7z\xBC\xAF\x27\x1C"sv,
        "II*\0"sv,
        "MM\0*"sv,
        "\0\0\x01\0"sv,
        "wOFF"sv,
        "wOF2"sv,
        "\0asm"sv,
        "\0\x01\0\0"sv, // fonts: TrueType, OpenType, collections
        "OTTO"sv,
        "ttcf"sv,
        "SQLite format 3\0"sv,
        "\x7F"
        "ELF"sv,
    };
    for (const auto signature : signatures)
        if (content.starts_with(signature))
            return true;
    if (content.starts_with("RIFF") && content.size() >= 12 && content.substr(8, 4) == "WEBP")
        return true;
    if (content.size() >= 262 && content.substr(257, 5) == "ustar")
        return true;
    return after("\x89", "PNG\r\n\x1A\n") || after(replaced, "PNG\r\n\x1A\n") ||
           content.starts_with("\xFF\xD8\xFF") ||
           after(replaced, std::string(replaced) + std::string(replaced));
}

namespace {

// One file, line by line. ASCII lines, nearly all of a Skill, only have their length looked at.
class FileScan {
public:
    // `text`: read as text, so not being UTF-8 is a finding; `longLines`: read by a person or run, so a
    // line too long to review is one too.
    FileScan(const std::string& path, std::string_view content, bool text, bool longLines)
        : path_(path), content_(content), text_(text), longLines_(longLines) {}

    // A file that is not UTF-8 and has no text file's name may still be read as text (by an agent told to
    // read it): one stray byte hides nothing. Only what arises from chance bytes (a zero-width character
    // between two letters, an escape byte) is left out of such a file.
    void run() {
        scan();
        if (notUtf8_)
            std::erase_if(findings, [](const ContentScan::Finding& finding) {
                return finding.kind != Kind::tag && finding.kind != Kind::selector &&
                       finding.kind != Kind::bidi;
            });
    }

    std::vector<ContentScan::Finding> findings;

private:
    void scan() {
        const auto suspects = suspectBlocks(content_);
        std::size_t start = 0;
        for (std::size_t line = 1;; ++line) {
            const void* found = std::memchr(content_.data() + start, '\n', content_.size() - start);
            const std::size_t end =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - content_.data())
                      : content_.size();
            std::string_view text = content_.substr(start, end - start);
            if (text.ends_with('\r'))
                text.remove_suffix(1);
            // The line with the line break before it (a character cut off there shows on the break) and
            // the one that ends it.
            const auto first =
                suspects.begin() + static_cast<std::ptrdiff_t>((start > 0 ? start - 1 : 0) / blockSize);
            const auto last = suspects.begin() + static_cast<std::ptrdiff_t>(end / blockSize) + 1;
            if (std::none_of(first, last, [](std::uint8_t any) { return any != 0; })) {
                if (longLines_ && text.size() > ContentScan::longestLine) {
                    const std::size_t characters = characterCount(text);
                    if (characters > ContentScan::longestLine)
                        longLine(line, characters);
                }
            } else {
                unicodeLine(line, start, text);
            }
            if (!found)
                return;
            start = end + 1;
        }
    }

    void add(std::size_t line, Kind kind, std::string detail) {
        findings.push_back({path_, line, kind, std::move(detail)});
    }

    void longLine(std::size_t line, std::size_t characters) {
        add(line, Kind::longLine, std::to_string(characters) + " 个字符");
    }

    void unicodeLine(std::size_t line, std::size_t offset, std::string_view text) {
        const auto* data = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        std::size_t column = 0;
        UChar32 last = 0; // the character before the current one; 0 at the start of the line
        // A run of tag characters or of zero-width characters, with the character before it.
        std::vector<UChar32> run;
        std::size_t runColumn = 0;
        UChar32 runBefore = 0;
        const auto flush = [&](UChar32 after) {
            if (run.empty())
                return;
            if (isTag(run.front()))
                tagRun(line, runColumn, run, runBefore);
            else if (isSelector(run.front()))
                selectorRun(line, runColumn, run);
            else
                zeroWidthRun(line, runColumn, run, runBefore, after);
            run.clear();
        };
        for (int32_t i = 0; i < length;) {
            const int32_t start = i;
            const uint8_t lead = data[i];
            UChar32 c;
            // Most characters of a text are ASCII, two-byte letters or CJK (U+3000 to U+CFFF): nothing
            // to find there, so they are decoded by hand instead of by the general path below.
            if (lead < 0x80) {
                c = lead;
                ++i;
                if (c == 0x1B || (c == '\r' && i < length)) {
                    ++column;
                    flush(c);
                    control(line, column, text.substr(static_cast<std::size_t>(start)));
                    last = c;
                    continue;
                }
            } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < length && (data[i + 1] & 0xC0) == 0x80) {
                c = ((lead & 0x1F) << 6) | (data[i + 1] & 0x3F);
                i += 2;
            } else if (lead >= 0xE3 && lead <= 0xEC && i + 2 < length && (data[i + 1] & 0xC0) == 0x80 &&
                       (data[i + 2] & 0xC0) == 0x80) {
                c = ((lead & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F);
                i += 3;
            } else {
                U8_NEXT(data, i, length, c);
                if (c == 0xFEFF && offset + static_cast<std::size_t>(start) == 0)
                    continue; // a byte-order mark opening the file
                if (c < 0) {
                    ++column;
                    notUtf8_ = !text_;
                    if (text_ && !encodingReported_)
                        add(line, Kind::encoding,
                            "第 " + std::to_string(offset + static_cast<std::size_t>(start) + 1) +
                                " 字节起不是 UTF-8");
                    encodingReported_ = true;
                    flush(0);
                    last = 0;
                    continue;
                }
            }
            ++column;
            if (!run.empty()) {
                if (runClass(run.front()) == runClass(c)) {
                    run.push_back(c);
                    last = c;
                    continue;
                }
                flush(c);
            }
            if (c >= 0x180E && runClass(c) != 0) {
                run = {c};
                runColumn = column;
                runBefore = last;
            } else if (c >= 0x202A && isBidi(c)) {
                add(line, Kind::bidi, codePoint(c) + "，第 " + std::to_string(column) + " 列");
            }
            last = c;
        }
        flush(0);
        if (longLines_ && column > ContentScan::longestLine)
            longLine(line, column);
    }

    // An escape sequence (ESC[8m hides what follows on a terminal, others move the cursor or set the
    // title) or a carriage return, after which the rest of the line overprints its start.
    void control(std::size_t line, std::size_t column, std::string_view from) {
        if (from.front() == '\r') {
            add(line, Kind::control,
                "回车符，第 " + std::to_string(column) + " 列，其后的文字在终端里覆盖本行开头");
            return;
        }
        std::size_t end = 1;
        if (from.size() > 1 && from[1] == '[') { // a control sequence: parameters, then one final byte
            end = 2;
            while (end < from.size() && end < 24 && from[end] >= 0x20 && from[end] <= 0x3F)
                ++end;
            if (end < from.size() && from[end] >= 0x40 && from[end] <= 0x7E)
                ++end;
        } else if (from.size() > 1 && from[1] >= 0x20 && from[1] <= 0x7E) {
            end = 2;
        }
        add(line, Kind::control,
            "\"" + escaped(from.substr(0, end)) + "\"，第 " + std::to_string(column) + " 列");
    }

    // A subdivision flag (England's, Scotland's) is the black flag followed by a few lower-case tag
    // letters and the cancel tag: emoji, not hidden text.
    static bool isFlag(const std::vector<UChar32>& run, UChar32 before) {
        if (before != 0x1F3F4 || run.size() < 2 || run.size() > 7 || run.back() != 0xE007F)
            return false;
        return std::all_of(run.begin(), run.end() - 1, [](UChar32 c) {
            return (c >= 0xE0061 && c <= 0xE007A) || (c >= 0xE0030 && c <= 0xE0039);
        });
    }

    void tagRun(std::size_t line, std::size_t column, const std::vector<UChar32>& run, UChar32 before) {
        if (isFlag(run, before))
            return;
        std::string spelled;
        for (std::size_t i = 0; i < run.size() && i < longestDecoded; ++i) {
            // U+E0020 to U+E007E mirror printable ASCII; the others (language tag, cancel tag) stay as
            // they are, escaped.
            const bool ascii = run[i] >= 0xE0020 && run[i] <= 0xE007E;
            appendEscaped(spelled, ascii ? run[i] - 0xE0000 : run[i]);
        }
        if (run.size() > longestDecoded)
            spelled += "…";
        add(line, Kind::tag,
            "第 " + std::to_string(column) + " 列起 " + std::to_string(run.size()) + " 个，拼出 \"" +
                spelled + "\"");
    }

    // One selector after a character is ordinary; a run of them carries bytes, shown as what they spell.
    void selectorRun(std::size_t line, std::size_t column, const std::vector<UChar32>& run) {
        if (run.size() < 2)
            return;
        std::string bytes;
        for (std::size_t i = 0; i < run.size() && i < longestDecoded; ++i)
            bytes += selectorByte(run[i]);
        std::string spelled = escaped(bytes);
        if (run.size() > longestDecoded)
            spelled += "…";
        add(line, Kind::selector,
            "第 " + std::to_string(column) + " 列起 " + std::to_string(run.size()) + " 个，拼出 \"" +
                spelled + "\"");
    }

    void zeroWidthRun(std::size_t line, std::size_t column, const std::vector<UChar32>& run, UChar32 before,
                      UChar32 after) {
        if (before <= 0 || after <= 0 || !isWordCharacter(before) || !isWordCharacter(after))
            return;
        if (std::all_of(run.begin(), run.end(), isJoiner) &&
            !(joinerIsForeign(before) && joinerIsForeign(after)))
            return;
        std::string points;
        for (const auto c : run) {
            if (!points.empty())
                points += ' ';
            points += codePoint(c);
        }
        add(line, Kind::zeroWidth, points + "，第 " + std::to_string(column) + " 列");
    }

    const std::string& path_;
    std::string_view content_;
    bool text_;
    bool longLines_;
    bool encodingReported_ = false;
    // Not UTF-8, and not named as a text file.
    bool notUtf8_ = false;
};

std::string where(const std::string& file, std::size_t line) {
    const std::string shown = visibleName(file);
    return line == 0 ? shown : shown + " 第 " + std::to_string(line) + " 行";
}

} // namespace

ContentScan ContentScan::of(const SkillPackage& package) {
    ContentScan scan;
    for (const auto& [path, content] : package.files)
        scan.add(path, content, package.executables.contains(path));
    if (const auto header = package.frontMatter()) {
        std::vector<Finding> advice;
        for (auto& item : header->standardAdvice())
            advice.push_back({"SKILL.md", item.line, Kind::standard, std::move(item.text)});
        scan.keep(std::move(advice));
    }
    return scan;
}

void ContentScan::add(const std::string& path, std::string_view content, bool executable) {
    const bool shebang = content.starts_with("#!");
    std::vector<Finding> found;
    if (auto name = nameFinding(path))
        found.push_back(std::move(*name));
    std::string line;
    if (shebang) {
        auto first = content.substr(0, std::min(content.find('\n'), std::size_t{120}));
        if (first.ends_with('\r'))
            first.remove_suffix(1);
        line = escaped(first);
    }
    // Only what the installer makes executable counts as executable; a "#!" file without the bit is a
    // script to run by hand, advice of its own.
    if (executable)
        found.push_back(
            {path, shebang ? 1u : 0u, Kind::executable, shebang ? "可执行位，" + line : "可执行位"});
    else if (shebang)
        found.push_back({path, 1, Kind::script, line});
    // An image, a PDF or an archive is never read as text: what its bytes would spell means nothing.
    if (!looksBinary(content)) {
        const bool text = shebang || isTextFile(path);
        FileScan file(path, content, text, text);
        file.run();
        found.insert(found.end(), std::make_move_iterator(file.findings.begin()),
                     std::make_move_iterator(file.findings.end()));
    }
    keep(std::move(found));
}

void ContentScan::keep(std::vector<Finding> found) {
    for (auto& finding : found) {
        auto& count = counts[static_cast<std::size_t>(finding.kind)];
        if (++count <= keptPerKind)
            findings.push_back(std::move(finding));
    }
}

bool ContentScan::hasHiddenText() const {
    return count(Kind::tag) + count(Kind::bidi) + count(Kind::zeroWidth) + count(Kind::selector) +
               count(Kind::control) + count(Kind::fileName) >
           0;
}

std::size_t ContentScan::omitted() const {
    std::size_t total = 0;
    for (const auto count : counts)
        total += count;
    return total - findings.size();
}

std::vector<ContentScan::Summary> ContentScan::summary() const {
    std::vector<Summary> lines;
    for (std::size_t index = 0; index < kinds; ++index) {
        const auto kind = static_cast<Kind>(index);
        const auto first = std::ranges::find(findings, kind, &Finding::kind);
        if (first == findings.end())
            continue;
        const std::string n = std::to_string(counts[index]);
        std::string head;
        switch (kind) {
        case Kind::tag:
        case Kind::bidi:
        case Kind::zeroWidth:
        case Kind::selector:
        case Kind::control:
            head = "发现 " + n + " 处" + std::string(label(kind));
            break;
        case Kind::encoding:
        case Kind::executable:
        case Kind::script:
        case Kind::fileName:
            head = "发现 " + n + " 个" + std::string(label(kind));
            break;
        case Kind::longLine:
            head = "发现 " + n + " 行超过 " + std::to_string(longestLine) + " 个字符";
            break;
        case Kind::standard:
            head = "发现 " + n + " 处" + std::string(label(kind));
            break;
        }
        std::string place = where(first->file, first->line);
        if (kind == Kind::script) { // advice only: every file on the one line, none in the full list
            place.clear();
            for (const auto& finding : findings)
                if (finding.kind == kind)
                    place += (place.empty() ? "" : "、") + visibleName(finding.file);
            if (counts[index] > keptPerKind)
                place += " 等";
        }
        lines.push_back({kind, counts[index], first->file, first->line, head + "：" + place});
    }
    return lines;
}

std::string ContentScan::Finding::text() const {
    return where(file, line) + "：" + std::string(label(kind)) + " " + detail;
}

std::string_view ContentScan::key(Kind kind) {
    switch (kind) {
    case Kind::tag:
        return "tag";
    case Kind::bidi:
        return "bidi";
    case Kind::zeroWidth:
        return "zeroWidth";
    case Kind::encoding:
        return "encoding";
    case Kind::executable:
        return "executable";
    case Kind::longLine:
        return "longLine";
    case Kind::script:
        return "script";
    case Kind::standard:
        return "standard";
    case Kind::selector:
        return "selector";
    case Kind::control:
        return "control";
    case Kind::fileName:
        return "fileName";
    }
    return {};
}

std::string_view ContentScan::label(Kind kind) {
    switch (kind) {
    case Kind::tag:
        return "隐藏字符";
    case Kind::bidi:
        return "双向控制字符";
    case Kind::zeroWidth:
        return "词内零宽字符";
    case Kind::encoding:
        return "非 UTF-8 文本文件";
    case Kind::executable:
        return "可执行文件";
    case Kind::longLine:
        return "超长行";
    case Kind::script:
        return "无可执行位的脚本";
    case Kind::standard:
        return "不合开放标准的说明头字段";
    case Kind::selector:
        return "变体选择符隐藏文字";
    case Kind::control:
        return "终端控制字符";
    case Kind::fileName:
        return "可疑文件名";
    }
    return {};
}

} // namespace ostrel
