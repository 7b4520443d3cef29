// Decompresses one gzip member as it arrives, in steps of a bounded size, with a hard bound on the output.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include <zlib.h>

#include "base/Failure.h"

namespace ostrel {

class Inflater {
public:
    static constexpr std::size_t step = 65'536;
    using Sink = std::function<void(std::string_view output)>;

    // Fails with `corrupt` for any stream fault, trailing input or a second member, and with `tooLarge`
    // once the output would exceed `limit` bytes. The first failure sticks: later calls report it again.
    Inflater(std::size_t limit, Failure corrupt, Failure tooLarge);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates `input`, the next piece of the compressed stream, handing `sink` the output of each step
    // (at most `step` bytes) before the next step runs. A triggered `stop` ends it with the cancellation.
    [[nodiscard]] Result<void> feed(std::string_view input, const Sink& sink, const std::stop_token& stop);
    // Whether the stream ended completely and nothing followed it.
    [[nodiscard]] Result<void> finish();

private:
    std::unique_ptr<z_stream> stream_;
    bool initialised_ = false;
    bool ended_ = false;
    std::size_t produced_ = 0;
    std::size_t limit_;
    Failure corrupt_;
    Failure tooLarge_;
    std::optional<Failure> failure_;
    std::unique_ptr<char[]> buffer_;
};

} // namespace ostrel
