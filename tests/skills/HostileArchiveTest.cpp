/*
 * Checks that damaged, ambiguous or oversized tar.gz archives of a Skill are refused with the
 * right message, and that a few unusual but valid ones are accepted. The usual archive grows from
 * one beginning: start writes the commit's global header, two folders and a SKILL.md, a case adds
 * its fault, and finished closes and compresses it. read passes the complete string to
 * SkillPackage::archive, while the last test feeds ArchiveReader in pieces and expects the same
 * verdicts. A case pairs its data with the message it must produce, so a refusal on other grounds
 * fails as well.
 */
#include <gtest/gtest.h>

#include "support/RefusalRule.h"

#include "TarBuilder.h"
#include "skills/ArchiveReader.h"
#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

using test::gzip;
using test::TarBuilder;
using Header = TarBuilder::Header;

// Forty hexadecimal digits, a length that the pax records below depend on: in "52 comment=..." the
// 52 counts its own two digits, the space, "comment=" (8), the 40 digits and the line feed. A
// commit of another length would make those records malformed and hide the fault a case is about.
const std::string commit = "0123456789abcdef0123456789abcdef01234567";
// commit must stay defined above this: objects at namespace scope in one source file are
// initialised in the order they are written. The closing slash lets cases append a path directly.
const std::string top = "tools-" + commit + "/";
const std::string skill = "---\nname: pdf-tools\n---\nBody\n";
// The cases tell four kinds of refusal apart: this one for damage, a wrong commit or an
// unsupported form, the next for links and unsuitable names inside the Skill folder, the third for
// the number and size of its files, and the last for the size of the whole unpacked stream.
const std::string archiveMessage = "归档损坏、版本不符或格式不受支持，已停止安装。";
const std::string unsafeMessage = "Skill 包含隐藏文件、链接或不安全的路径。";
const std::string limitMessage = "Skill 超过文件数量或大小限制。";
const std::string inflatedMessage = "仓库解压后超过 64 MB，已停止安装。";

// These arguments agree with what start writes, so a refusal is caused by the archive and not by a
// request for something else.
Result<SkillPackage> read(const std::string& data) {
    return SkillPackage::archive(data, "owner/tools", "skill", commit, "pdf-tools");
}

// The archive up to the Skill's SKILL.md, ready for one hostile entry and the end marker.
TarBuilder start() {
    // forCommit opens the archive with the global header that carries the commit. Cases that need
    // that header missing, altered or naming another commit build from TarBuilder themselves
    // instead.
    auto tar = TarBuilder::forCommit(commit);
    tar.directory(top).directory(top + "skill/").file(top + "skill/SKILL.md", skill);
    return tar;
}

// Takes the builder by value, so closing the archive leaves a builder kept in a variable, such as
// many or big, as it was. Cases about the end marker bypass this function and call raw or gzip
// themselves.
std::string finished(TarBuilder tar) {
    return tar.end().gzip();
}

// Gives a header faults that a plain entry cannot express. A checksumError other than 0 makes the
// stored checksum wrong, and sizeField puts its own text where the size belongs, whatever the real
// length of the content. Without a third argument the size is not overridden.
Header with(Header header, int checksumError, std::optional<std::string> sizeField = std::nullopt) {
    header.checksumError = checksumError;
    header.sizeField = std::move(sizeField);
    return header;
}

// message is the exact refusal expected. In the last test an empty message means that the archive
// must be accepted.
struct HostileCase {
    const char* what;
    std::string data;
    std::string message;
};

TEST(HostileArchive, EachIsRefusedWholeWithItsMessage) {
    // The common beginning has to be accepted before anything is added to it. If it were refused,
    // the cases below could pass without their own fault ever being noticed.
    const std::string good = finished(start());
    ASSERT_TRUE(read(good)) << read(good).error().description();

    // A gzip member ends in 8 bytes, a checksum and the unpacked length. Cutting 9 removes these
    // and the last byte of the compressed data too.
    std::string truncatedGzip = good.substr(0, good.size() - 9);
    // The size field is octal: 77777 is 32,767 bytes, but only the 3 bytes of "abc" and their
    // padding follow. No end marker is added, so the content runs past the end of the stream.
    std::string beyond = start().add(with({top + "skill/a", '0', "abc"}, 0, "00000077777")).bytes();

    // SKILL.md from start counts as well, so 160 more files make 161, one over the limit.
    auto many = start();
    for (int i = 0; i < 160; ++i) {
        many.file(top + "skill/f" + std::to_string(i), "x");
    }
    // One byte over the limit for a single file, while the number of files and the total stay well
    // within theirs.
    auto big = start().file(top + "skill/big", std::string(SkillPackage::maxFileSize + 1, 'b'));
    // Each of the four files is exactly as large as a file may be, so no single one is at fault.
    // The 29 bytes of SKILL.md carry the sum past four times maxFileSize.
    auto total = start();
    for (int i = 0; i < 4; ++i) {
        total.file(top + "skill/t" + std::to_string(i), std::string(SkillPackage::maxFileSize, 't'));
    }

    // A pax record starts with its own length, and where only its key is at fault that length is
    // kept right: "12 size=512" has two digits, a space, five characters for "size=", three digits
    // and a line feed, 12 in all. The record starting with 99 is wrong in its length on purpose.
    // Place matters too: a plain link is refused as such inside the Skill folder, whereas a device
    // or fifo is refused with the archive message in either place.
    const HostileCase cases[] = {
        {"not gzip", start().end().bytes(), archiveMessage},
        {"empty input", "", archiveMessage},
        {"truncated gzip", truncatedGzip, archiveMessage},
        {"second gzip member", good + gzip("more"), archiveMessage},
        {"trailing bytes", good + "x", archiveMessage},
        {"bad checksum", finished(start().add(with({top + "skill/a", '0', "a"}, 1))), archiveMessage},
        {"size beyond the buffer", gzip(beyond), archiveMessage},
        {"size not octal", finished(start().add(with({top + "skill/a", '0', "a"}, 0, "0000000009"))),
         archiveMessage},
        {"size field empty", finished(start().add(with({top + "skill/a", '0', ""}, 0, "   "))),
         archiveMessage},
        {"size in base-256", finished(start().add(with({top + "skill/a", '0', ""}, 0, "\x80\x00\x00\x01"))),
         archiveMessage},
        {"missing global header", finished(TarBuilder().file(top + "skill/SKILL.md", skill)), archiveMessage},
        {"global header of another commit",
         finished(TarBuilder::forCommit(std::string(40, 'f')).file(top + "skill/SKILL.md", skill)),
         archiveMessage},
        {"global header with another record",
         finished(
             TarBuilder().add({"pax_global_header", 'g', "52 comment=" + commit + "\n17 mtime=1700000\n"})),
         archiveMessage},
        {"global header under another name",
         finished(TarBuilder().add({"pax_global_header2", 'g', "52 comment=" + commit + "\n"})),
         archiveMessage},
        {"second global header",
         finished(start().add({"pax_global_header", 'g', "52 comment=" + commit + "\n"})), archiveMessage},
        {"pax header with another record",
         finished(start().pax("20 mtime=1700000000\n").file(top + "skill/a", "a")), archiveMessage},
        {"pax header with two records",
         finished(start()
                      .pax(TarBuilder::pathRecord(top + "skill/a") + "20 mtime=1700000000\n")
                      .file(top + "skill/x", "a")),
         archiveMessage},
        {"pax size record on a ustar size of 0",
         // A reader that ignored the record would see "smuggled" as a file of its own.
         finished(
             start().pax("12 size=512\n").add({top + "skill/a", '0', ""}).file(top + "skill/smuggled", "x")),
         archiveMessage},
        {"pax linkpath record", finished(start().pax("23 linkpath=../../../x\n").add({top + "other/l", '2'})),
         archiveMessage},
        {"pax path with a wrong length",
         finished(start().pax("99 path=" + top + "skill/a\n").file(top + "skill/x", "a")), archiveMessage},
        {"pax path without line feed",
         finished(
             start().pax(TarBuilder::pathRecord(top + "skill/a").substr(0, 10)).file(top + "skill/x", "a")),
         archiveMessage},
        {"repeated pax header",
         finished(start()
                      .pax(TarBuilder::pathRecord(top + "skill/a"))
                      .pax(TarBuilder::pathRecord(top + "skill/b"))
                      .file(top + "skill/x", "a")),
         archiveMessage},
        {"pax header left pending at the end", finished(start().pax(TarBuilder::pathRecord(top + "skill/a"))),
         archiveMessage},
        {"pax header over 4,096 bytes",
         finished(
             start().pax(TarBuilder::pathRecord(top + "skill/" + std::string(4100, 'p'))).file("x", "a")),
         archiveMessage},
        {"GNU long name",
         finished(start().add({"././@LongLink", 'L', top + "skill/long\n"}).file(top + "skill/x", "a")),
         archiveMessage},
        {"character device", finished(start().add({top + "skill/tty", '3'})), archiveMessage},
        {"block device", finished(start().add({top + "other/sda", '4'})), archiveMessage},
        {"fifo", finished(start().add({top + "other/fifo", '6'})), archiveMessage},
        {"hard link in the Skill folder", finished(start().add({top + "skill/h", '1'})), unsafeMessage},
        {"symbolic link in the Skill folder", finished(start().add({top + "skill/s", '2'})), unsafeMessage},
        {"entry outside the top folder", finished(start().file("elsewhere/x", "a")), archiveMessage},
        {"entry in a sibling of the top folder", finished(start().file("tools-" + commit + "x/a", "a")),
         archiveMessage},
        {"prefix of ../..", finished(start().add({top + "skill/x", '0', "a", "../.."})), archiveMessage},
        {"dot-dot inside the Skill folder", finished(start().file(top + "skill/../../x", "a")),
         unsafeMessage},
        {"one-block end marker", start().raw(std::string(512, '\0')).gzip(), archiveMessage},
        {"no end marker", start().gzip(), archiveMessage},
        {"marker followed by data", start().raw(std::string(512, '\0')).file(top + "skill/x", "a").gzip(),
         archiveMessage},
        {"non-UTF-8 name in the Skill folder", finished(start().file(top + "skill/\xff.md", "a")),
         archiveMessage},
        {"non-UTF-8 name elsewhere", finished(start().file(top + "other/\xc3(.md", "a")), archiveMessage},
        {"non-UTF-8 prefix", finished(start().add({"x", '0', "a", top + "\xed\xa0\x80"})), archiveMessage},
        {"non-UTF-8 pax path",
         finished(start().pax(TarBuilder::pathRecord(top + "skill/\xfe")).file("x", "a")), archiveMessage},
        {"Git LFS pointer",
         finished(start().file(top + "skill/m.bin", "version https://git-lfs.github.com/spec/v1\n")),
         archiveMessage},
        {"unsafe name", finished(start().file(top + "skill/a:b", "a")), unsafeMessage},
        {"hidden directory", finished(start().directory(top + "skill/.git/")), unsafeMessage},
        {"161 files", finished(many), limitMessage},
        {"2 MB + 1", finished(big), limitMessage},
        {"8 MB + 1", finished(total), limitMessage},
    };
    for (const auto& c : cases) {
        const auto result = read(c.data);
        // An accepted archive has no error to compare, so the case is recorded as failed and the
        // loop moves on to the others.
        if (result) {
            ADD_FAILURE() << c.what << ": accepted";
            continue;
        }
        // An error can also name the entry that caused it. ruleOf brings it back to the general
        // message, so that the comparison does not depend on the path used in a case.
        EXPECT_EQ(test::ruleOf(result.error()), Failure::message(c.message)) << c.what;
    }
}

// Archives that tar readers disagree on: whatever this reader decides, another one would list other files.
// A link or a folder carries no data, so most readers take the blocks after its header as the next header
// (here: a Skill file that this reader would have skipped as content).
TEST(HostileArchive, RefusesEntriesThatOtherTarReadersReadDifferently) {
    // A complete entry, header block and content, but no end marker. Used as the content of
    // another entry, it reads as data to one reader and as the next file to another.
    const std::string smuggled = TarBuilder().file(top + "skill/evil.sh", "evil").bytes();
    // The magic decides whether the prefix field counts. With name "x.md" and prefix "skill", a
    // reader that honours the prefix sees skill/x.md and one that does not sees x.md at the root.
    // A case that wants a magic of zeros builds it by length, because a literal would end at its
    // first zero.
    auto withMagic = [](Header header, std::string magic) {
        header.magic = std::move(magic);
        return header;
    };
    const HostileCase cases[] = {
        {"folder with a size", finished(start().add({top + "other/", '5', smuggled})), archiveMessage},
        {"symbolic link with a size", finished(start().add({top + "other/l", '2', smuggled})),
         archiveMessage},
        {"hard link with a size", finished(start().add({top + "other/h", '1', smuggled})), archiveMessage},
        {"folder with a size in the Skill folder", finished(start().add({top + "skill/d/", '5', smuggled})),
         archiveMessage},
        // Inside the Skill folder a link or a folder-like file name is refused as such, whatever its size.
        {"symbolic link with a size in the Skill folder",
         finished(start().add({top + "skill/l", '2', smuggled})), unsafeMessage},
        {"file named like a folder in the Skill folder", finished(start().add({top + "skill/d/", '0', ""})),
         unsafeMessage},
        {"old-style file named like a folder", finished(start().add({top + "other/", '\0', smuggled})),
         archiveMessage},
        {"file named like a folder", finished(start().add({top + "other/", '0', ""})), archiveMessage},
        {"prefix without the ustar magic",
         finished(start().add(withMagic({"x.md", '0', "x", top + "skill"}, std::string(8, '\0')))),
         archiveMessage},
        {"doubled slash before the Skill folder",
         // Unpacked, this replaces the SKILL.md read above; here it would be skipped as another folder.
         finished(start().file(top + "/skill/SKILL.md", "---\nname: pdf-tools\n---\nOther\n")),
         archiveMessage},
        {"dot folder before the Skill folder", finished(start().file(top + "./skill/extra.md", "x")),
         archiveMessage},
        {"dot-dot leading back into the Skill folder", finished(start().file(top + "other/../skill/x", "x")),
         archiveMessage},
        {"Skill folder itself a link",
         // Unpacked, the Skill's files go wherever the link points.
         finished(TarBuilder::forCommit(commit)
                      .directory(top)
                      .add({top + "skill", '2'})
                      .file(top + "skill/SKILL.md", skill)),
         archiveMessage},
        {"file in place of the Skill folder",
         finished(TarBuilder::forCommit(commit)
                      .directory(top)
                      .file(top + "skill", "x")
                      .file(top + "skill/SKILL.md", skill)),
         archiveMessage},
        {"second top folder spelled in another case",
         // Another reader unpacks two folders; the Skill folder of the first does not hold this file.
         finished(start().file("TOOLS-" + commit + "/skill/extra.md", "x")), archiveMessage},
        {"prefix under the old GNU magic",
         finished(start().add(withMagic({"x.md", '0', "x", top + "skill"}, "ustar  "))), archiveMessage},
    };
    for (const auto& c : cases) {
        const auto result = read(c.data);
        if (result) {
            // The number of files shows whether the extra entry got into the package or was merely
            // passed over.
            ADD_FAILURE() << c.what << ": accepted with " << result->files.size() << " files";
            continue;
        }
        EXPECT_EQ(test::ruleOf(result.error()), Failure::message(c.message)) << c.what;
    }
    // The shapes git writes stay accepted: empty folders and links, names in the prefix field.
    EXPECT_TRUE(read(finished(start().add({top + "other/l", '2'}).add({"y.md", '0', "y", top + "skill"}))));
    // Rules for names in the Skill folder do not reach its neighbours, so .github may be there
    // although it is hidden. In a..b the dots are part of a longer name; only a component that is
    // exactly ".." is a step up.
    EXPECT_TRUE(read(finished(start().directory(top + ".github/").file(top + ".github/a..b/x.yml", "x"))));
}

TEST(HostileArchive, AcceptsTheEndMarkerFollowedByPadding) {
    // Once two blocks of zeros have been seen the tar walk is over, so neither the 20 further
    // blocks nor the text after them is read as an entry. Compare the case above where a single
    // block of zeros is followed by a file and the archive is refused.
    EXPECT_TRUE(read(start().end().raw(std::string(10240, '\0')).raw("garbage after the marker").gzip()));
}

TEST(HostileArchive, BoundsTheDecompressedStreamAtExactly64MB) {
    // 64 * 1024 * 1024. The bound covers everything that comes out of the decompressor, including
    // skipped files and padding, and is itself still allowed.
    constexpr std::size_t bound = 67'108'864;
    // Lies in other/, outside the Skill folder, so it adds to the stream but not to the package.
    // That is why one file, SKILL.md, is expected below.
    auto tar = start().file(top + "other/padding", std::string(1'000'000, 'p')).end();
    std::string bytes = tar.bytes();
    bytes.resize(bound, '\0'); // zeros after the end marker are padding
    const auto exact = read(gzip(bytes));
    ASSERT_TRUE(exact) << exact.error().description();
    EXPECT_EQ(exact->files.size(), 1u);

    // A single zero more, in padding that carries no content, is enough to be refused.
    bytes.push_back('\0');
    const auto over = read(gzip(bytes));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), Failure::message(inflatedMessage));
}

// The archive road reads the archive as it downloads, in whatever pieces the network delivers. Every
// split must reach the verdict of the whole, including which of two faults is reported: a fault of the
// compressed stream outranks one of the tar walk even when the walk met its fault first.
TEST(HostileArchive, PiecesOfAnySizeReachTheVerdictOfTheWhole) {
    // 70,000 bytes of content fill 137 tar blocks but compress to very little, so a small piece of
    // input can unpack into many blocks at once.
    const std::string good = finished(start().file(top + "skill/notes.md", std::string(70'000, 'n')));
    // The link is a fault of the tar walk, found while the compressed stream is still intact.
    // Alone it gives unsafeMessage; with a byte appended to the file, the stream's fault has to
    // win.
    const std::string linked = finished(start().add({top + "skill/s", '2'}));
    std::string overlong = start().add({top + "skill/s", '2'}).end().bytes();
    // One byte over the 64 MB bound. The link stands near the beginning, so the walk has failed
    // long before the size does, and yet the size must be reported.
    overlong.resize(67'108'865, '\0');
    const HostileCase cases[] = {
        {"a good archive", good, ""},
        {"truncated gzip", good.substr(0, good.size() - 9), archiveMessage},
        {"trailing bytes", good + "x", archiveMessage},
        {"second gzip member", good + gzip("more"), archiveMessage},
        {"content cut short",
         gzip(start().add(with({top + "skill/a", '0', "abc"}, 0, "00000077777")).bytes()), archiveMessage},
        {"one-block end marker", start().raw(std::string(512, '\0')).gzip(), archiveMessage},
        {"2 MB + 1",
         finished(start().file(top + "skill/big", std::string(SkillPackage::maxFileSize + 1, 'b'))),
         limitMessage},
        {"Git LFS pointer",
         finished(start().file(top + "skill/m.bin", "version https://git-lfs.github.com/spec/v1\n")),
         archiveMessage},
        {"a link, then trailing bytes", linked + "x", archiveMessage},
        {"a link, then more than 64 MB", gzip(overlong), inflatedMessage},
        {"a link alone", linked, unsafeMessage},
    };
    for (const auto& c : cases) {
        // Single bytes split every header and trailer, 511 is one less than a tar block, so the
        // pieces drift against the blocks, and 65,537 is one more than 64 KiB. The last value
        // hands over everything in one call.
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{511}, std::size_t{65'537}, c.data.size()}) {
            // A reader serves one archive, so every piece size gets its own. Pieces go on being
            // fed after the walk has met a fault, because later bytes can still change which fault
            // is reported; the verdict is taken from finish alone.
            ArchiveReader reader(SkillPackage{"pdf-tools", "owner/tools", "skill", commit, {}}, {});
            for (std::size_t offset = 0; offset < c.data.size(); offset += piece) {
                reader.feed(std::string_view(c.data).substr(offset, piece));
            }
            const auto result = reader.finish();
            if (c.message.empty()) {
                ASSERT_TRUE(result) << c.what << " in pieces of " << piece << ": "
                                    << result.error().description();
                // Acceptance is not enough: content put together from pieces must equal what the
                // one-call road returns.
                EXPECT_EQ(result->files, read(c.data)->files) << c.what;
            } else {
                ASSERT_FALSE(result) << c.what << " in pieces of " << piece << ": accepted";
                EXPECT_EQ(test::ruleOf(result.error()), Failure::message(c.message))
                    << c.what << " in pieces of " << piece;
            }
        }
    }
}

} // namespace
} // namespace ostrel
