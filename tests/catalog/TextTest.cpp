/*
 * Checks the text helpers on UTF-8 strings: lowercasing, trimming, splitting, counting and cutting
 * by user-perceived character, finding words, and regular expressions. The tests are independent
 * and mostly compare a table of inputs with exact results, chosen where bytes, code points and
 * visible characters differ. For lowercasing, ICU's root locale also serves as the reference over
 * whole ranges of code points.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/Text.h"

namespace ostrel::text {
namespace {

TEST(Text, LowercasesAllOfUnicodeWithoutTheUsersLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"Claude Code", "claude code"},
        {"PDF-To-Markdown", "pdf-to-markdown"},
        {"ÀÉÎ ÕÜ", "àéî õü"},
        {"ΣΟΦΟΣ", "σοφος"}, // final sigma
        {"İstanbul", "i̇stanbul"},
        {"ＰＰＴ", "ｐｐｔ"},
        {"中文 Excel 表格", "中文 excel 表格"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(lowercased(input), expected) << input;
    }
}

TEST(Text, LowercasesEveryCharacterAsICUDoes) {
    // The gap from 0xD800 to 0xDFFF leaves out the surrogates, which are not characters and have
    // no valid UTF-8 form. The last two ranges lie above 0xFFFF, so they cover cased letters that
    // take four bytes. Starting at 0 also covers a NUL inside the string.
    std::vector<std::pair<UChar32, UChar32>> ranges = {
        {0, 0xD7FF}, {0xE000, 0xFFFF}, {0x10400, 0x104FF}, {0x1E900, 0x1E95F}};
    for (auto [from, to] : ranges) {
        for (UChar32 c = from; c <= to; ++c) {
            std::string utf8;
            icu::UnicodeString(c).toUTF8String(utf8);
            std::string expected;
            icu::UnicodeString(c).toLower(icu::Locale::getRoot()).toUTF8String(expected);
            // The letter after the character matters: a capital sigma at the end of a word becomes
            // ς, but σ when converted alone as above. Between two letters it isn't final, so both
            // sides agree.
            ASSERT_EQ(lowercased("x" + utf8 + "x"), "x" + expected + "x") << "U+" << std::hex << c;
        }
    }
}

TEST(Text, TrimsUnicodeWhiteSpaceAndLineBreaks) {
    const std::pair<const char*, const char*> cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n中文\u3000", "中文"},
        {"\u00a0\u2028x\u2029\u0085", "x"},
        {"\u200bx", "\u200bx"}, // a zero-width space is not white space
        {" \n ", ""},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(trimmed(input), expected) << input;
    }
    EXPECT_TRUE(isBlank(" \u3000\n"));
    EXPECT_FALSE(isBlank(" . "));
}

TEST(Text, SplitsAtAnyWhiteSpace) {
    // Runs of white space count as one separator, and those at the ends add no empty pieces.
    EXPECT_EQ(splitAtWhiteSpace("  a  b\u3000c\td\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(splitAtWhiteSpace("中文"), (std::vector<std::string>{"中文"}));
    EXPECT_TRUE(splitAtWhiteSpace(" \u3000 ").empty());
}

TEST(Text, CountsUserPerceivedCharacters) {
    // The family emoji is five code points held together by joiners, and the flag is two regional
    // letters, yet each counts as one. So does a carriage return followed by a line feed.
    const std::pair<const char*, std::size_t> cases[] = {
        {"", 0},
        {"ab", 2},
        {"\r\n", 1},
        {"中文", 2},
        {"e\u0301", 1},
        {"👍🏽", 1},
        {"👨‍👩‍👧", 1},
        {"🇨🇳x", 2},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(characterCount(input), expected) << input;
    }
}

TEST(Text, FirstCharactersNeverSplitsOne) {
    struct Row {
        const char* input;
        std::size_t count;
        const char* expected;
    };
    // A count beyond the length returns the whole text and 0 returns nothing. In the emoji row, 2
    // keeps seven code points: two for the thumb with its skin tone and five for the family.
    for (Row row :
         {Row{"", 3, ""}, Row{"abc", 2, "ab"}, Row{"abc", 5, "abc"}, Row{"\r\nx", 1, "\r\n"},
          Row{"e\u0301f", 1, "e\u0301"},
          Row{"👍🏽👨‍👩‍👧中", 2, "👍🏽👨‍👩‍👧"}, Row{"中文", 0, ""}}) {
        EXPECT_EQ(firstCharacters(row.input, row.count), row.expected) << row.input << " " << row.count;
    }
}

TEST(Text, WordsSkipSpacesAndPunctuation) {
    EXPECT_EQ(words("pdf to markdown, please!"),
              (std::vector<std::string>{"pdf", "to", "markdown", "please"}));
    EXPECT_EQ(words("some_tool 2024"), (std::vector<std::string>{"some_tool", "2024"}));
    EXPECT_TRUE(words(" ，。！ ").empty());
    // Chinese is segmented by a dictionary; only the pieces' concatenation is certain.
    std::string joined;
    for (const auto& word : words("整理会议纪要，输出 ppt")) {
        joined += word;
    }
    EXPECT_EQ(joined, "整理会议纪要输出ppt");
}

TEST(Text, RegexMatchesOverUnicode) {
    const Regex han(R"(\A\p{Han}+\z)");
    EXPECT_TRUE(han.search("流程图"));
    EXPECT_FALSE(han.search("流程图 html"));
    EXPECT_TRUE(han.matchesWhole("图"));

    const Regex names("[a-z0-9]+(?:[-_][a-z0-9]+)+");
    // The pattern needs at least one hyphen or underscore between parts, so a bare word such as
    // "pdf" wouldn't be found. The full-width comma ends the match a_b.
    EXPECT_EQ(names.findAll("用 pdf-to-markdown 和 a_b，2024-05"),
              (std::vector<std::string>{"pdf-to-markdown", "a_b", "2024-05"}));
    EXPECT_FALSE(names.matchesWhole("x pdf-kit"));

    const Regex install(R"((?:安装|install\s+)\s*([a-z]+)(!)?$)");
    auto match = install.firstMatch("请安装 pdf");
    ASSERT_TRUE(match);
    EXPECT_EQ((*match)[0], "安装 pdf");
    EXPECT_EQ((*match)[1], "pdf");
    // A group that took no part in the match is nullopt, which keeps it distinct from a group that
    // matched an empty string.
    EXPECT_EQ((*match)[2], std::nullopt);
    // The search above could start after 请, but a whole match must begin at the first character,
    // so the same text fails here.
    EXPECT_FALSE(install.wholeMatch("请安装 pdf"));
    EXPECT_EQ(install.wholeMatch("install pdf!"), (Regex::Match{"install pdf!", "pdf", "!"}));

    const Regex stop("(帮我|skills?\\b|[？?])");
    // The three spaces before $1 are the one already in the text, one for "skill" and one for the
    // question mark. The $1 belongs to the input and stays as it is.
    EXPECT_EQ(stop.replaceAll("帮我找 skill？$1", " "), " 找   $1");
    EXPECT_EQ(stop.replaceAll("skills中文", "\\$"), "skills中文"); // no word boundary before a Han letter
    EXPECT_EQ(stop.replaceAll("帮我", "$0\\"), "$0\\");            // the replacement is taken literally
}

} // namespace
} // namespace ostrel::text
