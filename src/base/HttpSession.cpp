#include "base/HttpSession.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <curl/curl.h>

#include "base/Settings.h"
#include "base/Url.h"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

void initialiseCurl() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Everything one exchange's callbacks touch; lives on the stack of fetch().
struct Exchange {
    const HttpRequest* request = nullptr;
    HttpResponse response;
    bool headComplete = false;
    // Set when a callback ended the transfer on purpose; the resulting CURLE_WRITE_ERROR is no failure.
    bool endedByUs = false;
    Clock::time_point lastActivity = Clock::now();
    CURL* easy = nullptr; // unowned: the handle of this exchange
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.lastActivity = Clock::now();
    std::string_view line(data, length);
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) {
            // An interim head (100 Continue and the like) is followed by the real one.
            exchange.response.headers.clear();
            exchange.response.announcedLength.reset();
            return length;
        }
        exchange.headComplete = true;
        exchange.response.status = static_cast<int>(status);
        if (exchange.request->wantsBody && !exchange.request->wantsBody(exchange.response)) {
            exchange.response.bodyState = HttpResponse::Body::skipped;
            exchange.endedByUs = true;
            return 0;
        }
        const auto& limit = exchange.request->limit;
        if (limit && exchange.response.announcedLength && *exchange.response.announcedLength > *limit) {
            exchange.response.bodyState = HttpResponse::Body::announcedOverLimit;
            exchange.endedByUs = true;
            return 0;
        }
        return length;
    }
    if (line.starts_with("HTTP/")) {
        exchange.response.headers.clear();
        exchange.response.announcedLength.reset();
        return length;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return length;
    }
    std::string name(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (sameName(name, "Content-Length")) {
        std::uint64_t announced = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), announced);
        if (ec == std::errc() && end == value.data() + value.size()) {
            exchange.response.announcedLength = announced;
        }
    }
    exchange.response.headers.emplace_back(std::move(name), std::move(value));
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange.lastActivity = Clock::now();
    auto& body = exchange.response.body;
    const auto& limit = exchange.request->limit;
    if (limit && body.size() + length > *limit) {
        body.append(data, *limit - body.size());
        exchange.response.bodyState = HttpResponse::Body::overLimit;
        exchange.endedByUs = true;
        return 0;
    }
    body.append(data, length);
    return length;
}

} // namespace

struct HttpSession::State {
    Options options;
    SharePtr share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // The system bundle followed by the extra certificates, when extra ones are configured.
    std::string authorities;
    // Set when the configuration cannot be used; every fetch then fails with it.
    std::optional<std::string> configurationFault;

    // curl cannot share one connection cache between threads, so each exchange borrows a multi handle
    // (with the connections it keeps open) for its own and hands it back afterwards.
    std::mutex lanesMutex;
    std::vector<MultiPtr> idleLanes;
    static constexpr size_t keptLanes = 8;

    MultiPtr borrowLane() {
        std::lock_guard lock(lanesMutex);
        if (idleLanes.empty()) {
            return MultiPtr(curl_multi_init());
        }
        MultiPtr lane = std::move(idleLanes.back());
        idleLanes.pop_back();
        return lane;
    }
    void returnLane(MultiPtr lane) {
        std::lock_guard lock(lanesMutex);
        if (idleLanes.size() < keptLanes) {
            idleLanes.push_back(std::move(lane));
        }
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<State*>(user)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<State*>(user)->locks[static_cast<size_t>(data)].unlock();
    }
};

HttpSession::Options HttpSession::defaults() {
    Options options;
    options.trustedCertificates = Settings::current().trustedCertificates;
    return options;
}

HttpSession::HttpSession(Options options) : state_(std::make_unique<State>()) {
    initialiseCurl();
    state_->options = std::move(options);
    state_->share.reset(curl_share_init());
    CURLSH* share = state_->share.get();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, state_.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);

    const std::string& extra = state_->options.trustedCertificates;
    if (!extra.empty()) {
        auto pem = readFile(extra);
        if (!pem) {
            state_->configurationFault = "cannot read the trusted certificates file " + extra;
            return;
        }
        // Giving curl a CA blob must not drop the system's authorities, so the blob carries both.
        std::string systemPath = state_->options.systemCertificates;
        if (systemPath.empty()) {
            const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
            systemPath = info->cainfo != nullptr ? info->cainfo : "";
        }
        if (auto system = systemPath.empty() ? std::nullopt : readFile(systemPath)) {
            state_->authorities = std::move(*system);
            state_->authorities += "\n";
        }
        state_->authorities += *pem;
    }
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

Result<HttpResponse> HttpSession::fetch(const HttpRequest& request, std::stop_token stop) const {
    if (stop.stop_requested()) {
        return fail(Failure::cancelled());
    }
    if (state_->configurationFault) {
        return fail(Failure::transport(*state_->configurationFault, CURLE_SSL_CACERT_BADFILE));
    }
    auto url = Url::parse(request.url);
    if (!url || !url->scheme()) {
        return fail(Failure::transport("not an absolute URL: " + request.url, CURLE_URL_MALFORMAT));
    }
    std::string scheme = *url->scheme();
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https" && (request.httpsOnly || scheme != "http")) {
        return fail(Failure::transport("scheme not allowed: " + request.url, CURLE_UNSUPPORTED_PROTOCOL));
    }
    if (!url->host() || url->host()->empty()) {
        return fail(Failure::transport("no host in " + request.url, CURLE_URL_MALFORMAT));
    }
    if (url->hasUserInfo()) {
        // Credentials in the URL would turn into an Authorization header.
        return fail(Failure::transport("URL carries credentials", CURLE_URL_MALFORMAT));
    }

    Exchange exchange;
    exchange.request = &request;
    exchange.response.url = request.url;
    struct Lease {
        State& state;
        MultiPtr lane;
        ~Lease() {
            if (lane) {
                state.returnLane(std::move(lane));
            }
        }
    };
    // Declared before the easy handle, so the lane goes back only after the handle left it.
    Lease lease{*state_, state_->borrowLane()};
    const MultiPtr& multi = lease.lane;
    EasyPtr easy(curl_easy_init());
    if (!easy || !multi) {
        return fail(Failure::transport("curl initialisation failed", CURLE_FAILED_INIT));
    }
    exchange.easy = easy.get();
    ListPtr headers;
    for (const auto& [name, value] : request.headers) {
        std::string field = name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), field.c_str());
        if (grown == nullptr) {
            return fail(Failure::transport("out of memory", CURLE_OUT_OF_MEMORY));
        }
        (void)headers.release();
        headers.reset(grown);
    }
    std::array<char, CURL_ERROR_SIZE> error{};
    const auto& options = state_->options;
    const auto idle = std::min(options.idleTimeout, request.timeout);

    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A cancelled exchange must not wait for a slow name lookup to finish before it returns.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(handle, CURLOPT_SHARE, state_->share.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.resourceTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    if (headers) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    }
    if (!state_->authorities.empty()) {
        curl_blob blob{state_->authorities.data(), state_->authorities.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return fail(Failure::transport("curl initialisation failed", CURLE_FAILED_INIT));
    }
    // Declared after the lease so that it is gone before the lane can serve another exchange.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    CURLcode outcome = CURLE_OK;
    for (;;) {
        int running = 0;
        if (CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), handle);
            return fail(Failure::transport(curl_multi_strerror(code), CURLE_FAILED_INIT));
        }
        if (stop.stop_requested()) {
            curl_multi_remove_handle(multi.get(), handle);
            return fail(Failure::cancelled());
        }
        int queued = 0;
        bool done = false;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                outcome = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        const auto now = Clock::now();
        const auto silent =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - exchange.lastActivity);
        if (silent >= idle) {
            curl_multi_remove_handle(multi.get(), handle);
            return fail(Failure::transport("no data received for " + std::to_string(idle.count()) + " ms",
                                           CURLE_OPERATION_TIMEDOUT));
        }
        // Wake at least every 100 ms so that the idle limit is checked even while curl waits quietly.
        const auto wait = std::min<std::chrono::milliseconds>(idle - silent, std::chrono::milliseconds(100));
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max<long>(1, wait.count())), nullptr);
    }
    curl_multi_remove_handle(multi.get(), handle);

    if (exchange.endedByUs) {
        return std::move(exchange.response);
    }
    if (outcome != CURLE_OK) {
        std::string detail = curl_easy_strerror(outcome);
        if (error[0] != '\0') {
            detail += ": ";
            detail += error.data();
        }
        return fail(Failure::transport(std::move(detail), static_cast<int>(outcome)));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    return std::move(exchange.response);
}

} // namespace ostrel
