#include "base/HttpSession.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <vector>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "base/Settings.h"
#include "base/TrustStore.h"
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
    std::size_t received = 0; // body bytes kept so far, in `response.body` or handed to `onBody`
    CURL* easy = nullptr;     // unowned: the handle of this exchange
    std::array<char, CURL_ERROR_SIZE> error{};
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
    const auto& limit = exchange.request->limit;
    const bool over = limit && exchange.received + length > *limit;
    const std::string_view kept(data, over ? *limit - exchange.received : length);
    exchange.received += kept.size();
    if (exchange.request->onBody) {
        exchange.request->onBody(kept);
    } else {
        exchange.response.body.append(kept);
    }
    if (over) {
        exchange.response.bodyState = HttpResponse::Body::overLimit;
        exchange.endedByUs = true;
        return 0;
    }
    return length;
}

// Hands the process's shared trust store to each new TLS context, in place of one parsed per connection.
CURLcode useTrustStore(CURL*, void* context, void* user) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(user));
    return CURLE_OK;
}

} // namespace

struct HttpSession::State {
    Options options;
    SharePtr share;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // The authorities every connection trusts; shared with every other session that trusts the same files.
    std::shared_ptr<const TrustStore> trust;
    // Set when the configuration cannot be used; every fetch then fails with it.
    std::optional<Failure> configurationFault;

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

    // A borrowed lane, handed back when the exchange is over.
    struct Lease {
        State& state;
        MultiPtr lane;
        ~Lease() {
            if (lane) {
                state.returnLane(std::move(lane));
            }
        }
    };

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<State*>(user)->locks[static_cast<size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<State*>(user)->locks[static_cast<size_t>(data)].unlock();
    }
};

namespace {

// Keeps an easy handle inside a lane for one scope: every way out takes it out again, so the lane can
// serve the next exchange.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            multi_ = nullptr;
        }
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() {
        if (multi_ != nullptr) {
            curl_multi_remove_handle(multi_, easy_);
        }
    }
    explicit operator bool() const { return multi_ != nullptr; }

private:
    CURLM* multi_; // unowned: the lane
    CURL* easy_;   // unowned: the exchange's handle
};

// The URL checks made before anything is sent.
Result<void> checkUrl(const HttpRequest& request) {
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
    return {};
}

Result<ListPtr> headerList(const HttpRequest& request) {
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
    return headers;
}

void configure(CURL* handle, const HttpRequest& request, const curl_slist* headers, Exchange& exchange,
               const HttpSession::Options& options, CURLSH* share, const TrustStore& trust) {
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A cancelled exchange must not wait for a slow name lookup to finish before it returns.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(handle, CURLOPT_SHARE, share);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, exchange.error.data());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.resourceTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    if (headers != nullptr) {
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }
    // curl parses nothing itself: every TLS context gets the shared store, which already holds the
    // bundle and folder curl would have read.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &useTrustStore);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, trust.store());
}

// Drives the exchange on its lane until curl is done with it: the CURLcode it ended with, or the
// cancellation or idle failure that ended it first.
Result<CURLcode> drive(CURLM* multi, Exchange& exchange, std::chrono::milliseconds idle,
                       const std::stop_token& stop) {
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    for (;;) {
        int running = 0;
        if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
            return fail(Failure::transport(curl_multi_strerror(code), CURLE_FAILED_INIT));
        }
        if (stop.stop_requested()) {
            return fail(Failure::cancelled());
        }
        int queued = 0;
        std::optional<CURLcode> outcome;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                outcome = message->data.result;
            }
        }
        if (outcome || running == 0) {
            return outcome.value_or(CURLE_OK);
        }
        const auto silent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.lastActivity);
        if (silent >= idle) {
            return fail(Failure::transport("no data received for " + std::to_string(idle.count()) + " ms",
                                           CURLE_OPERATION_TIMEDOUT));
        }
        // Wake at least every 100 ms so that the idle limit is checked even while curl waits quietly.
        const auto wait = std::min<std::chrono::milliseconds>(idle - silent, std::chrono::milliseconds(100));
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long>(1, wait.count())), nullptr);
    }
}

// The response of a finished exchange, or the transport failure curl ended it with.
Result<HttpResponse> outcomeOf(Exchange& exchange, CURLcode outcome) {
    if (exchange.endedByUs) {
        return std::move(exchange.response);
    }
    if (outcome != CURLE_OK) {
        std::string detail = curl_easy_strerror(outcome);
        if (exchange.error[0] != '\0') {
            detail += ": ";
            detail += exchange.error.data();
        }
        return fail(Failure::transport(std::move(detail), static_cast<int>(outcome)));
    }
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    return std::move(exchange.response);
}

} // namespace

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

    auto trust =
        TrustStore::forFiles(state_->options.systemCertificates, state_->options.trustedCertificates);
    if (trust) {
        state_->trust = std::move(*trust);
    } else {
        state_->configurationFault = std::move(trust.error());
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
        return fail(*state_->configurationFault);
    }
    if (auto checked = checkUrl(request); !checked) {
        return fail(checked.error());
    }
    auto headers = headerList(request);
    if (!headers) {
        return fail(headers.error());
    }

    Exchange exchange;
    exchange.request = &request;
    exchange.response.url = request.url;
    // Declared before the easy handle and its attachment, so the lane goes back only after the handle
    // left it.
    const State::Lease lease{*state_, state_->borrowLane()};
    EasyPtr easy(curl_easy_init());
    if (!easy || !lease.lane) {
        return fail(Failure::transport("curl initialisation failed", CURLE_FAILED_INIT));
    }
    exchange.easy = easy.get();
    configure(easy.get(), request, headers->get(), exchange, state_->options, state_->share.get(),
              *state_->trust);
    const Attachment attached(lease.lane.get(), easy.get());
    if (!attached) {
        return fail(Failure::transport("curl initialisation failed", CURLE_FAILED_INIT));
    }
    auto outcome =
        drive(lease.lane.get(), exchange, std::min(state_->options.idleTimeout, request.timeout), stop);
    if (!outcome) {
        return fail(outcome.error());
    }
    return outcomeOf(exchange, *outcome);
}

} // namespace ostrel
