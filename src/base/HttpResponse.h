// The answer to one request: the head as it arrived and the part of the body that was kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

struct HttpResponse {
    enum class Body {
        complete,           // the whole body arrived within the limit
        skipped,            // the request's wantsBody declined it; `body` is empty
        announcedOverLimit, // the announced length exceeds the limit; `body` is empty
        overLimit,          // more bytes arrived than the limit; `body` holds exactly the limit
    };

    // The URL that answered. Redirects are never followed, so this is the request's URL; a redirect
    // shows as a 3xx status with its Location header.
    std::string url;
    int status = 0;
    // The header fields of the final head, in arrival order, names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // The Content-Length of the head, when it announced one.
    std::optional<std::uint64_t> announcedLength;
    Body bodyState = Body::complete;
    std::string body;

    // The first field of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

} // namespace ostrel
