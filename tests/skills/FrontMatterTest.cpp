/*
 * Checks how `FrontMatter::read` treats a header: which name it reports, where it locates a syntax
 * error, which oversized inputs it refuses and which lines draw advice. Each test walks a table of
 * labelled inputs and prints the label on failure. Three outcomes are kept apart: a header that
 * reads but has no single name, a header that is refused with a message, and a header that reads
 * and merely carries advice.
 */
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "skills/FrontMatter.h"

namespace ostrel {
namespace {

std::string repeat(const std::string& piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The classic "billion laughs": nine aliases of the level below on each of nine levels.
std::string aliasBomb() {
    std::string yaml = "a0: &a0 [\"lol\"]\n";
    // Each level multiplies the one below by nine, so a few hundred bytes of text stand for 9^9 =
    // 387,420,489 copies of `a0` at level 9 if the aliases are expanded.
    for (int level = 1; level < 10; ++level) {
        yaml += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
        for (int i = 0; i < 9; ++i)
            yaml += std::string(i ? ", " : "") + "*a" + std::to_string(level - 1);
        yaml += "]\n";
    }
    return yaml + "name: doc-notes\n";
}

struct NameCase {
    const char* what;
    std::string yaml;
    std::optional<std::string> name; // none: no single name
};

// A missing, nested, repeated or non-scalar name is not a read error: `read` must succeed for
// every row, and only `name()` is empty. Block styles differ in the final line break: `>-` and
// `|-` strip it, plain `>` keeps it. `name:doc-notes` is one plain scalar, because YAML needs a
// space after the colon to see a key.
TEST(FrontMatter, NameIsTheTopLevelScalarAsYamlReadsIt) {
    const NameCase cases[] = {
        {"plain", "name: doc-notes\ndescription: Notes.\n", "doc-notes"},
        {"comment", "name: doc-notes  # the folder's name\n", "doc-notes"},
        {"double quotes", "name: \"doc-notes\"\n", "doc-notes"},
        {"single quotes", "name: 'doc-notes'\n", "doc-notes"},
        {"escaped in double quotes", "name: \"doc\\x2Dnotes\"\n", "doc-notes"},
        {"folded", "name: >-\n  doc-notes\ndescription: x\n", "doc-notes"},
        {"literal", "name: |-\n  doc-notes\n", "doc-notes"},
        {"folded keeps its line break", "name: >\n  doc-notes\n", "doc-notes\n"},
        {"flow mapping", "{name: doc-notes, description: x}\n", "doc-notes"},
        {"indented mapping", "  name: doc-notes\n  description: x\n", "doc-notes"},
        {"quoted key", "\"name\": doc-notes\n", "doc-notes"},
        {"nested only", "metadata:\n  name: doc-notes\n", std::nullopt},
        {"in a list", "- name: doc-notes\n", std::nullopt},
        {"a list as the name", "name: [doc-notes]\n", std::nullopt},
        {"twice", "name: doc-notes\nname: doc-notes\n", std::nullopt},
        {"no space after the colon", "name:doc-notes\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"a comment only", "# name: doc-notes\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto header = FrontMatter::read(c.yaml);
        // ASSERT rather than EXPECT, because the next line dereferences `header`.
        ASSERT_TRUE(header) << c.what << ": " << header.error().description();
        EXPECT_EQ(header->name(), c.name) << c.what;
    }
}

struct BrokenCase {
    const char* what;
    std::string yaml;
    std::string message;
};

TEST(FrontMatter, HeaderThatIsNotYamlIsRefusedWithTheParsersLineAndColumn) {
    // Lines count in SKILL.md, whose second line is the header's first.
    const BrokenCase cases[] = {
        {"mapping value in a plain text", "name: doc-notes\ndescription: Use it: always\n",
         "SKILL.md 的说明头不是有效的 YAML（第 3 行第 20 列）。"},
        {"unclosed quote", "name: \"doc-notes\n", "SKILL.md 的说明头不是有效的 YAML（第 3 行第 1 列）。"},
        {"tab indentation", "metadata:\n\tname: doc-notes\n",
         "SKILL.md 的说明头不是有效的 YAML（第 3 行第 1 列）。"},
        {"a key indented below a plain value", "name: doc-notes\n  description: x\n",
         "SKILL.md 的说明头不是有效的 YAML（第 3 行第 14 列）。"},
        {"a second document", "name: doc-notes\n...\nname: other\n",
         "SKILL.md 的说明头不是有效的 YAML（第 4 行第 1 列）。"},
    };
    for (const auto& c : cases) {
        const auto header = FrontMatter::read(c.yaml);
        ASSERT_FALSE(header) << c.what;
        EXPECT_EQ(header.error(), Failure::message(c.message)) << c.what;
    }
}

TEST(FrontMatter, BoundsStopHostileHeadersEarly) {
    // All four bounds share this message, so a row shows that its input is refused but not which
    // bound stopped it. The inputs are well-formed YAML, which keeps the syntax error of the
    // previous test out of play.
    const std::string bounded = "SKILL.md 的说明头过长、嵌套过深或别名过多，已停止读取。";
    const std::string deep = repeat("[", 40) + repeat("]", 40) + "\n";
    const std::string manyEvents = "list: [" + repeat("x, ", 21'000) + "x]\n"; // under the length bound
    // The padding is ten bytes a piece. The division drops at most nine bytes, and the 16 bytes of
    // the name line more than make up for them, so the text ends up at least seven bytes over
    // `longestHeader`. Comments add no nodes, which leaves length as the only bound it strains.
    const std::string longest = "name: doc-notes\n" + repeat("# padding\n", FrontMatter::longestHeader / 10);
    struct Case {
        const char* what;
        std::string yaml;
    };
    const Case cases[] = {
        {"alias bomb", aliasBomb()},
        {"deep nesting", deep},
        {"too many nodes", manyEvents},
        {"too long", longest},
    };
    for (const auto& c : cases) {
        const auto header = FrontMatter::read(c.yaml);
        ASSERT_FALSE(header) << c.what;
        EXPECT_EQ(header.error(), Failure::message(bounded)) << c.what;
    }
    // Within the bounds: a few aliases and a moderate nesting read as usual.
    const auto nested = FrontMatter::read("base: &b {x: 1}\nuse: *b\nname: doc-notes\nm: " + repeat("[", 30) +
                                          repeat("]", 30));
    // The deepest point here is 30 lists inside the top mapping, against 40 nested lists in the
    // refused row.
    ASSERT_TRUE(nested) << nested.error().description();
    EXPECT_EQ(nested->name(), "doc-notes");
}

// Pairs of rows sit on either side of a bound: 64 and 65 characters for the name, 1024 and 1025
// for the description, 500 and 501 for the compatibility. `字` takes three bytes in UTF-8, so the
// accepted 1024 make 3072 bytes, which shows that characters are counted. Lines are again those of
// SKILL.md, so a name on the first YAML line is reported as 2.
TEST(FrontMatter, StandardBoundsAreAdviceWithTheirLine) {
    struct Case {
        const char* what;
        std::string yaml;
        std::vector<std::size_t> lines; // of the advice given
    };
    const Case cases[] = {
        {"within every bound",
         "name: " + repeat("a", 64) + "\ndescription: " + repeat("字", 1024) +
             "\ncompatibility: " + repeat("c", 500) + "\n",
         {}},
        {"name too long", "name: " + repeat("a", 65) + "\n", {2}},
        {"name with capitals", "name: Doc-Notes\n", {2}},
        {"name with an underscore", "description: x\nname: doc_notes\n", {3}},
        {"description too long", "name: doc-notes\ndescription: " + repeat("字", 1025) + "\n", {3}},
        {"compatibility too long", "name: doc-notes\ncompatibility: " + repeat("c", 501) + "\n", {3}},
        {"all three",
         "name: Doc\ndescription: " + repeat("d", 1025) + "\ncompatibility: " + repeat("c", 501),
         {2, 3, 4}},
    };
    for (const auto& c : cases) {
        const auto header = FrontMatter::read(c.yaml);
        ASSERT_TRUE(header) << c.what;
        std::vector<std::size_t> lines;
        for (const auto& advice : header->standardAdvice())
            lines.push_back(advice.line);
        // Comparing whole vectors also fixes the order of the advice and that a field gives no
        // more than one.
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

} // namespace
} // namespace ostrel
