#include "skills/Inflater.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace ostrel {
namespace {

struct InflateEnd {
    void operator()(z_stream* stream) const {
        inflateEnd(stream);
        delete stream;
    }
};

} // namespace

Result<Inflater::Output> Inflater::inflate(std::string_view gzip, std::size_t limit, const Failure& corrupt,
                                           const Failure& tooLarge, std::stop_token stop) {
    if (gzip.size() > UINT_MAX) {
        return fail(corrupt);
    }
    auto* raw = new z_stream{};
    raw->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
    raw->avail_in = static_cast<uInt>(gzip.size());
    // 15 window bits plus 16: the gzip wrapper only, never a raw or zlib stream.
    if (inflateInit2(raw, 15 + 16) != Z_OK) {
        delete raw;
        return fail(corrupt);
    }
    std::unique_ptr<z_stream, InflateEnd> stream(raw);

    Output output;
    for (;;) {
        if (stop.stop_requested()) {
            return fail(Failure::cancelled());
        }
        // One step writes at most `step` bytes straight into the buffer's spare room; the room is made only
        // up to one byte past the bound, so an overrun is seen without the buffer ever growing further.
        const std::size_t room = std::min(step, limit + 1 - output.size_);
        if (output.capacity_ - output.size_ < room) {
            const std::size_t capacity =
                std::min(std::max(output.capacity_ * 2, output.size_ + room), limit + 1);
            auto* grown = static_cast<char*>(std::realloc(output.data_.get(), capacity));
            if (grown == nullptr) {
                return fail(corrupt);
            }
            output.data_.release();
            output.data_.reset(grown);
            output.capacity_ = capacity;
        }
        stream->next_out = reinterpret_cast<Bytef*>(output.data_.get() + output.size_);
        stream->avail_out = static_cast<uInt>(room);
        const int status = ::inflate(stream.get(), Z_NO_FLUSH);
        const std::size_t produced = room - stream->avail_out;
        if (status != Z_OK && status != Z_STREAM_END) {
            return fail(corrupt);
        }
        if (output.size_ + produced > limit) {
            return fail(tooLarge);
        }
        output.size_ += produced;
        if (status == Z_STREAM_END) {
            if (stream->avail_in != 0) {
                return fail(corrupt); // a second member or trailing bytes
            }
            return output;
        }
        if (produced == 0) {
            return fail(corrupt); // input ended inside the stream
        }
    }
}

} // namespace ostrel
