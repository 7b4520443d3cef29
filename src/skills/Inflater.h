// Decompresses one gzip member held in memory into one buffer, with a hard bound on the output.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <stop_token>
#include <string_view>

#include "base/Failure.h"

namespace ostrel {

class Inflater {
public:
    static constexpr std::size_t step = 65'536;

    // The decompressed bytes. The buffer grows with realloc, so a large buffer moves by remapping pages
    // rather than by copying, and it never holds two copies of the output at once.
    class Output {
    public:
        std::string_view bytes() const { return {data_.get(), size_}; }

    private:
        friend class Inflater;
        struct Free {
            void operator()(char* p) const { std::free(p); }
        };
        std::unique_ptr<char, Free> data_;
        std::size_t size_ = 0;
        std::size_t capacity_ = 0;
    };

    // Fails with `corrupt` for any stream fault, trailing input or a second member, and with `tooLarge`
    // before the output would exceed `limit` bytes; a triggered `stop` ends it with the cancellation.
    [[nodiscard]] static Result<Output> inflate(std::string_view gzip, std::size_t limit,
                                                const Failure& corrupt, const Failure& tooLarge,
                                                std::stop_token stop);
};

} // namespace ostrel
