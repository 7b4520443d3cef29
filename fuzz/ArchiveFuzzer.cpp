// libFuzzer target for the repository archive reader.
//
// Input: one selector byte, the 40-byte commit the archive must prove, then the archive. An even selector
// means a plain tar stream that is gzip-compressed here, so that mutations reach the tar walk instead of
// dying in the gzip checksum; an odd one means the bytes go to the reader as downloaded. Bit 1 picks the
// Skill folder: the repository root or "skill". The upper six bits pick a piece size: the archive is read
// once whole and once in pieces, as it arrives from the network, and both must reach the same verdict.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "skills/ArchiveReader.h"
#include "skills/SkillPackage.h"

namespace {

std::string gzip(std::string_view data) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::abort();
    }
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        std::abort();
    }
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 41) {
        return 0;
    }
    const std::string commit(reinterpret_cast<const char*>(data) + 1, 40);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 41, size - 41);
    const std::string input = (data[0] & 1) ? std::string(rest) : gzip(rest);
    const std::string path = (data[0] & 2) ? "" : "skill";

    const auto package = ostrel::SkillPackage::archive(input, "owner/tools", path, commit, "demo");
    const std::size_t piece = 1 + (data[0] >> 2) * 97u;
    ostrel::ArchiveReader reader(ostrel::SkillPackage{"demo", "owner/tools", path, commit, {}}, {});
    for (std::size_t offset = 0; offset < input.size(); offset += piece) {
        reader.feed(std::string_view(input).substr(offset, piece));
    }
    const auto pieces = reader.finish();
    if (pieces.has_value() != package.has_value() ||
        (package ? pieces->files != package->files : pieces.error() != package.error())) {
        std::abort();
    }
    if (package) {
        // Whatever is accepted must hold the package's invariants on its own.
        if (!package->validateFiles() || package->commit != commit || package->path != path) {
            std::abort();
        }
    } else if (!package.error().isMessage() || package.error().description().empty()) {
        std::abort();
    }
    return 0;
}
