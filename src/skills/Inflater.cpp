#include "skills/Inflater.h"

#include <algorithm>
#include <climits>

namespace ostrel {

Inflater::Inflater(std::size_t limit, Failure corrupt, Failure tooLarge)
    : stream_(std::make_unique<z_stream>()), limit_(limit), corrupt_(std::move(corrupt)),
      tooLarge_(std::move(tooLarge)), buffer_(std::make_unique<char[]>(step)) {
    // 15 window bits plus 16: the gzip wrapper only, never a raw or zlib stream.
    initialised_ = inflateInit2(stream_.get(), 15 + 16) == Z_OK;
    if (!initialised_) {
        failure_ = corrupt_;
    }
}

Inflater::~Inflater() {
    if (initialised_) {
        inflateEnd(stream_.get());
    }
}

Result<void> Inflater::feed(std::string_view input, const Sink& sink, const std::stop_token& stop) {
    while (!failure_ && !input.empty()) {
        if (ended_) {
            failure_ = corrupt_; // a second member or trailing bytes
            break;
        }
        const std::size_t piece = std::min<std::size_t>(input.size(), UINT_MAX);
        stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_->avail_in = static_cast<uInt>(piece);
        input.remove_prefix(piece);
        // Each step fills at most `step` bytes and hands them on before the next, so the bound is enforced
        // before anything past it is kept.
        for (;;) {
            if (stop.stop_requested()) {
                return fail(Failure::cancelled());
            }
            stream_->next_out = reinterpret_cast<Bytef*>(buffer_.get());
            stream_->avail_out = static_cast<uInt>(step);
            const int status = ::inflate(stream_.get(), Z_NO_FLUSH);
            const std::size_t produced = step - stream_->avail_out;
            if (status == Z_BUF_ERROR && produced == 0 && stream_->avail_in == 0) {
                break; // nothing held back: the stream needs more input
            }
            if (status != Z_OK && status != Z_STREAM_END) {
                failure_ = corrupt_;
                break;
            }
            if (produced > limit_ - produced_) {
                failure_ = tooLarge_;
                break;
            }
            produced_ += produced;
            ended_ = status == Z_STREAM_END;
            if (produced != 0) {
                sink(std::string_view(buffer_.get(), produced));
            }
            if (ended_) {
                if (stream_->avail_in != 0 || !input.empty()) {
                    failure_ = corrupt_; // a second member or trailing bytes
                }
                break;
            }
            // A step that left room in the output has used all input and holds nothing back.
            if (stream_->avail_in == 0 && stream_->avail_out != 0) {
                break;
            }
        }
    }
    if (failure_) {
        return fail(*failure_);
    }
    return {};
}

Result<void> Inflater::finish() {
    if (!failure_ && !ended_) {
        failure_ = corrupt_; // the input ended inside the stream
    }
    if (failure_) {
        return fail(*failure_);
    }
    return {};
}

} // namespace ostrel
