// Takes Nagle's algorithm off the loopback test server for benchmarks.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace ostrel::bench {

// The loopback test server leaves Nagle's algorithm on, so every answer it writes as head and body waits
// for the client's delayed acknowledgement (about 40 ms on Linux): a cost of the test server that GitHub's
// servers do not have. Accepted sockets inherit the option from the listening socket, so setting it there
// once removes the stall from every later connection. With OSTREL_BENCH_NAGLE=1 the server is left as is.
inline void answerWithoutDelay(int port) {
    if (const char* keep = std::getenv("OSTREL_BENCH_NAGLE"); keep && std::string(keep) == "1") {
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
            ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
    }
}

} // namespace ostrel::bench
