// An ephemeral HTTP client session on libcurl: nothing stored, no cookies, no credentials, no cache,
// redirects never followed. Connections, DNS answers and TLS sessions are reused inside one session only.
// Several threads may fetch at once; each exchange then runs on a connection of its own.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "base/Failure.h"
#include "base/HttpRequest.h"
#include "base/HttpResponse.h"

namespace ostrel {

class HttpSession {
public:
    struct Options {
        // Longest silence (no byte of head or body) before a request fails.
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
        // Longest time for one whole exchange, from sending to the last body byte.
        std::chrono::milliseconds resourceTimeout = std::chrono::hours(24 * 7);
        // A PEM file whose certificates are trusted in addition to the system's; empty for none.
        std::string trustedCertificates;
        // The system's authorities, kept next to the extra ones; empty for the bundle curl was built with.
        // Both files are parsed once per process and shared by every session that names the same ones
        // (see TrustStore).
        std::string systemCertificates;
    };

    // Options with the process's `trustedCertificates` setting.
    static Options defaults();

    explicit HttpSession(Options options = defaults());
    ~HttpSession();
    HttpSession(HttpSession&&) noexcept;
    HttpSession& operator=(HttpSession&&) noexcept;

    // Runs one GET exchange on the calling thread; may be called from several threads at once.
    // Fails with Failure::cancelled() when `stop` is triggered (the transfer stops within a few
    // milliseconds), with Failure::transport(detail, CURLcode) for a refused URL, a connection, TLS or
    // timeout failure or a broken body. Any HTTP status is a response, not a failure.
    [[nodiscard]] Result<HttpResponse> fetch(const HttpRequest& request, std::stop_token stop) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace ostrel
