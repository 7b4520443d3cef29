// One GET request as the HTTP client sends it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

struct HttpResponse;

struct HttpRequest {
    std::string url;
    // Sent in this order; nothing else is added beyond what HTTP itself needs (Host, Accept).
    std::vector<std::pair<std::string, std::string>> headers;
    // How long the request may stay without receiving anything; the stricter of this and the session's
    // idle timeout applies.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // Refuses every scheme but https before anything is sent.
    bool httpsOnly = true;
    // The most body bytes kept. An announced length over the limit ends the exchange before the body;
    // a body that grows past it ends the exchange with exactly `limit` bytes kept.
    std::optional<std::size_t> limit;
    // Asked once the head of the response is in; false ends the exchange without reading the body.
    std::function<bool(const HttpResponse& head)> wantsBody;
    // When set, receives the body piece by piece as it arrives, in place of `HttpResponse::body`; the
    // limit counts these bytes alike.
    std::function<void(std::string_view piece)> onBody;
};

} // namespace ostrel
