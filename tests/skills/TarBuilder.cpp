/*
 * Appends headers, contents and padding to one string and compresses it on request. Calls land in
 * the stream in the order they are made, and the end marker is there only if end() was called. The
 * appending methods return the builder, so calls chain; gzip() leaves the bytes unchanged.
 */
#include "TarBuilder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace ostrel::test {

TarBuilder TarBuilder::forCommit(const std::string& commit) {
    TarBuilder builder;
    // The record's length counts itself: 3 bytes for "52 ", 8 for "comment=", 40 for the commit
    // and 1 for the newline. It is right for a commit of forty characters.
    builder.add({"pax_global_header", 'g', "52 comment=" + commit + "\n"});
    return builder;
}

TarBuilder& TarBuilder::add(const Header& header) {
    std::string block(512, '\0');
    std::memcpy(block.data(), header.name.data(), std::min<std::size_t>(header.name.size(), 100));
    std::memcpy(block.data() + 100, "0000644", 7);
    std::memcpy(block.data() + 108, "0000000", 7);
    std::memcpy(block.data() + 116, "0000000", 7);
    char size[13];
    std::snprintf(size, sizeof size, "%011zo", header.content.size());
    const std::string sizeText = header.sizeField.value_or(size);
    std::memcpy(block.data() + 124, sizeText.data(), std::min<std::size_t>(sizeText.size(), 12));
    std::memcpy(block.data() + 136, "00000000000", 11);
    block[156] = header.type;
    // The literal is in two pieces because "\000" would be read as one octal escape; the length is
    // explicit because the text holds a zero byte.
    const std::string magic = header.magic.value_or(std::string("ustar\0"
                                                                "00",
                                                                8));
    std::memcpy(block.data() + 257, magic.data(), std::min<std::size_t>(magic.size(), 8));
    std::memcpy(block.data() + 345, header.prefix.data(), std::min<std::size_t>(header.prefix.size(), 155));
    // The sum counts its own field as eight spaces and covers every other field, so this follows
    // all the other header writes.
    std::memset(block.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : block) {
        sum += c;
    }
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%06o",
                  static_cast<unsigned>(static_cast<int>(sum) + header.checksumError));
    std::memcpy(block.data() + 148, checksum, 7);
    bytes_ += block;
    bytes_ += header.content;
    // 513 bytes get 511 of padding; the outer remainder turns 512 into 0 when the content ends on
    // a block.
    bytes_.append((512 - header.content.size() % 512) % 512, '\0');
    return *this;
}

std::string TarBuilder::pathRecord(const std::string& path) {
    // The length field counts itself, so find the length that is consistent with its own digits.
    const std::string tail = " path=" + path + "\n";
    // For the path "ab" the tail has 9 bytes: 10 fails, since two digits and the tail make 11, and
    // then 11 fits.
    std::size_t length = tail.size() + 1;
    while (std::to_string(length).size() + tail.size() != length) {
        ++length;
    }
    return std::to_string(length) + tail;
}

TarBuilder& TarBuilder::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

TarBuilder& TarBuilder::end() {
    bytes_.append(1024, '\0');
    return *this;
}

std::string TarBuilder::gzip() const {
    return test::gzip(bytes_);
}

std::string gzip(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    // The bound leaves room for a single deflate call to finish, so there is no output loop.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

} // namespace ostrel::test
