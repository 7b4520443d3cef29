#include "skills/Inflater.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>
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

Inflater::Output::Output(Output&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Inflater::Output& Inflater::Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        this->~Output();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

Inflater::Output::~Output() {
    if (data_ != nullptr) {
        ::munmap(data_, capacity_);
    }
}

bool Inflater::Output::reserve(std::size_t capacity) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    capacity = (capacity + page - 1) / page * page;
    void* mapped = data_ == nullptr
                       ? ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                       : ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (mapped == MAP_FAILED) {
        return false;
    }
    data_ = static_cast<char*>(mapped);
    capacity_ = capacity;
    ::madvise(data_, capacity_, MADV_HUGEPAGE); // only advice: ignored where huge pages are unavailable
    return true;
}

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
    // The gzip trailer's size field tells how large the output will be. It is only a hint (an archive may
    // lie), but reserving it up front makes one allocation of the right size in the usual case.
    std::size_t hint = 0;
    if (gzip.size() >= 18) {
        const auto* tail = reinterpret_cast<const unsigned char*>(gzip.data() + gzip.size() - 4);
        hint = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (static_cast<std::size_t>(tail[3]) << 24);
    }
    for (;;) {
        if (stop.stop_requested()) {
            return fail(Failure::cancelled());
        }
        // One step writes at most `step` bytes straight into the buffer's spare room. The buffer is never
        // made larger than one byte past the bound, so an overrun is seen without it ever growing further.
        if (output.capacity_ == output.size_) {
            const std::size_t wanted =
                output.capacity_ == 0 ? hint + step : std::max(output.capacity_ * 2, output.size_ + step);
            if (!output.reserve(std::min(wanted, limit + 1))) {
                return fail(corrupt);
            }
        }
        // Page rounding may give more room than the bound allows; the step never reaches past it.
        const std::size_t room = std::min({step, output.capacity_ - output.size_, limit + 1 - output.size_});
        stream->next_out = reinterpret_cast<Bytef*>(output.data_ + output.size_);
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
