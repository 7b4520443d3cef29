// Decompresses one gzip member held in memory into one buffer, with a hard bound on the output.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string_view>

#include "base/Failure.h"

namespace ostrel {

class Inflater {
public:
    static constexpr std::size_t step = 65'536;

    // The decompressed bytes, in an anonymous mapping of its own: it grows by remapping pages rather than
    // by copying, so it never holds two copies of the output, and it asks for huge pages, which saves most
    // of the page faults of filling 64 MB.
    class Output {
    public:
        Output() = default;
        Output(Output&& other) noexcept;
        Output& operator=(Output&& other) noexcept;
        ~Output();

        std::string_view bytes() const { return {data_, size_}; }

    private:
        friend class Inflater;
        // Makes the mapping `capacity` bytes long, keeping its content.
        bool reserve(std::size_t capacity);

        char* data_ = nullptr;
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
