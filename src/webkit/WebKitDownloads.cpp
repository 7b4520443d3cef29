#include "webkit/WebKitDownloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "downloads/DownloadFetch.h"
#include "webkit/GObjectPtr.h"
#include "webkit/MainLoopThread.h"

namespace ostrel {
namespace {

std::optional<Url> responseUrl(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
    if (uri == nullptr || *uri == '\0') {
        return std::nullopt;
    }
    return Url::parse(uri);
}

// WebKitGTK writes a download into "<destination>.wkdownload" and moves it to the destination at the end.
constexpr const char* engineSuffix = ".wkdownload";

bool absent(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// A fresh hidden name in the chosen file's folder for the engine to write into. WebKitGTK deletes its
// destination when a download fails, even a file it did not create, so neither that name nor its
// intermediate one may be a name that anything else uses.
std::optional<std::filesystem::path> partName(const std::filesystem::path& chosen) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        g_autofree char* uuid = g_uuid_string_random();
        auto part = chosen.parent_path() / (std::string(".ostrel-") + uuid + ".part");
        if (absent(part) && absent(part.string() + engineSuffix)) {
            return part;
        }
    }
    return std::nullopt;
}

// The Cookie header the engine would send to `uri`: every cookie its store holds for the address,
// HttpOnly ones included.
std::string cookieHeader(GList* cookies) {
    std::string header;
    for (GList* item = cookies; item != nullptr; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        if (!header.empty()) {
            header += "; ";
        }
        header += soup_cookie_get_name(cookie);
        header += '=';
        header += soup_cookie_get_value(cookie);
    }
    return header;
}

} // namespace

// One running download: it answers the engine's questions through `Transfers`, gives the finished file
// its chosen name without replacing anything, and removes what the engine wrote otherwise.
class WebKitDownloads::Transfer final : public Transfers::Download,
                                        public std::enable_shared_from_this<WebKitDownloads::Transfer> {
public:
    Transfer(WebKitDownloads& owner, WebKitDownload* download)
        : owner_(owner), download_(GObjectPtr<WebKitDownload>::retain(download)) {}

    ~Transfer() override { disconnect(); }

    void connect() {
        WebKitDownload* download = download_.get();
        // The engine never writes over a file: not even its own fresh hidden name if something took it,
        // and the chosen name is only ever given by a rename that refuses to replace.
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), this);
        g_signal_connect(download, "created-destination", G_CALLBACK(onCreatedDestination), this);
        g_signal_connect(download, "received-data", G_CALLBACK(onReceivedData), this);
        g_signal_connect(download, "failed", G_CALLBACK(onFailed), this);
        g_signal_connect(download, "finished", G_CALLBACK(onFinished), this);
    }

    // The hidden file goes at once: the engine's own cleanup may never come when the application quits.
    // The caller holds the transfer while this runs.
    void cancel() override {
        cancelled_ = true;
        fetching_ = false;
        fetch_.reset();
        leaveEngine(Leaving::cancel);
        removePartialFile();
        // No engine signal will come to let it go.
        owner_.release(this);
    }

    // No signal reaches the adapter any more.
    void disconnect() {
        if (download_) {
            g_signal_handlers_disconnect_by_data(download_.get(), this);
        }
    }

private:
    static gboolean onDecideDestination(WebKitDownload* download, char* suggested, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->owner_.transfers_.decideDestination(
            *self, responseUrl(download), suggested != nullptr ? suggested : "",
            [weak = self->weak_from_this()](std::optional<std::filesystem::path> path) {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                auto part = path ? partName(*path) : std::nullopt;
                if (!part) {
                    self->owner_.transfers_.failed(*self);
                    self->cancel();
                    return;
                }
                self->chosen_ = *path;
                self->part_ = *part;
                if (!self->fetchAgain()) {
                    self->saveThroughEngine();
                }
            });
        return TRUE;
    }

    // The engine writes the body itself, into the hidden name.
    void saveThroughEngine() {
        if (!download_) {
            owner_.transfers_.failed(*this);
            removePartialFile();
            owner_.release(this);
            return;
        }
        webkit_download_set_destination(download_.get(), part_->c_str());
    }

    // Asks the same address again with the application's HTTP client when the engine's request was a
    // plain GET of an https address, which can be repeated; the engine's download waits meanwhile.
    bool fetchAgain() {
        if (!download_) {
            return false;
        }
        WebKitURIRequest* engineRequest = webkit_download_get_request(download_.get());
        WebKitURIResponse* response = webkit_download_get_response(download_.get());
        const char* method =
            engineRequest != nullptr ? webkit_uri_request_get_http_method(engineRequest) : nullptr;
        auto url = responseUrl(download_.get());
        if (response == nullptr || method == nullptr || std::string_view(method) != "GET" || !url ||
            url->scheme() != "https") {
            return false;
        }
        // Everything the fetch needs is read now: the engine's download may end before the cookies come.
        DownloadFetch::Request request;
        request.url = url->str();
        request.part = *part_;
        const char* mime = webkit_uri_response_get_mime_type(response);
        request.mimeType = mime != nullptr ? mime : "";
        if (guint64 length = webkit_uri_response_get_content_length(response); length > 0) {
            request.length = length;
        }
        if (WebKitWebView* view = webkit_download_get_web_view(download_.get())) {
            if (const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view))) {
                request.headers.emplace_back("User-Agent", agent);
            }
        }
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest);
        if (const char* referer =
                headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr) {
            request.headers.emplace_back("Referer", referer);
        }
        fetching_ = true;
        struct Pending {
            std::weak_ptr<Transfer> transfer;
            DownloadFetch::Request request;
        };
        auto* pending = new Pending{weak_from_this(), std::move(request)};
        webkit_cookie_manager_get_cookies(
            webkit_network_session_get_cookie_manager(owner_.network_), url->str().c_str(), nullptr,
            +[](GObject* manager, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GList* cookies =
                    webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
                std::string header = cookieHeader(cookies);
                g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                if (auto self = pending->transfer.lock(); self && self->fetching_) {
                    if (!header.empty()) {
                        pending->request.headers.emplace_back("Cookie", header);
                    }
                    self->startFetch(std::move(pending->request));
                }
            },
            pending);
        return true;
    }

    void startFetch(DownloadFetch::Request request) {
        DownloadFetch::Events events;
        auto weak = weak_from_this();
        events.writing = [weak] {
            if (auto self = weak.lock()) {
                self->leaveEngine(Leaving::cancel);
                self->owner_.transfers_.received(*self);
            }
        };
        events.progress = [weak] {
            if (auto self = weak.lock()) {
                self->owner_.transfers_.received(*self);
            }
        };
        events.ended = [weak](DownloadFetch::Outcome outcome) {
            if (auto self = weak.lock()) {
                self->fetchEnded(outcome);
            }
        };
        fetch_ = std::make_unique<DownloadFetch>(owner_.http_, MainLoopThread::instance(), std::move(request),
                                                 std::move(events));
    }

    enum class Leaving { cancel, ended };

    // Lets go of the engine's download: cancelled, unless it ended by itself, exactly once. WebKit
    // crashes when a download is cancelled again, and reports nothing more on one cancelled here, so
    // nothing touches it afterwards.
    void leaveEngine(Leaving how) {
        auto download = std::move(download_);
        if (!download) {
            return;
        }
        g_signal_handlers_disconnect_by_data(download.get(), this);
        if (how == Leaving::cancel) {
            webkit_download_cancel(download.get());
        }
    }

    void fetchEnded(DownloadFetch::Outcome outcome) {
        auto keep = shared_from_this();
        fetching_ = false;
        fetch_.reset();
        switch (outcome) {
        case DownloadFetch::Outcome::saved:
            leaveEngine(Leaving::cancel);
            moveIntoPlace();
            break;
        case DownloadFetch::Outcome::declined:
            // Nothing was written: the engine's own download, if still waiting, goes on.
            saveThroughEngine();
            return;
        case DownloadFetch::Outcome::failed:
        case DownloadFetch::Outcome::cancelled:
            leaveEngine(Leaving::cancel);
            owner_.transfers_.failed(*this);
            break;
        }
        removePartialFile();
        owner_.release(this);
    }

    static void onCreatedDestination(WebKitDownload*, char* destination, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        if (destination != nullptr) {
            self->part_ = std::filesystem::path(destination);
        }
    }

    static void onReceivedData(WebKitDownload*, guint64, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->owner_.transfers_.received(*self);
    }

    static void onFailed(WebKitDownload*, GError*, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->failed_ = true;
        if (self->fetching_) {
            // The fetch decides; only if it declines does the engine's end count.
            return;
        }
        self->owner_.transfers_.failed(*self);
    }

    // The engine's last signal, after a failure too.
    static void onFinished(WebKitDownload*, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        auto keep = self->shared_from_this();
        self->leaveEngine(Leaving::ended);
        if (self->fetching_) {
            // The fetch decides; if it declines, nothing is left to save.
            return;
        }
        if (!self->failed_ && !self->cancelled_) {
            self->moveIntoPlace();
        } else {
            self->owner_.transfers_.failed(*self);
        }
        self->removePartialFile();
        self->owner_.release(self);
    }

    // The finished file takes the chosen name only if nothing has taken it meanwhile.
    void moveIntoPlace() {
        if (!part_ || !chosen_) {
            owner_.transfers_.failed(*this);
            return;
        }
        if (::renameat2(AT_FDCWD, part_->c_str(), AT_FDCWD, chosen_->c_str(), RENAME_NOREPLACE) == 0) {
            part_.reset();
            owner_.transfers_.finished(*this);
        } else if (errno == EEXIST) {
            owner_.transfers_.nameTaken(*this);
        } else {
            owner_.transfers_.failed(*this);
        }
    }

    // Only the engine's file under the fresh hidden name is removed, never one that was there before.
    void removePartialFile() {
        if (part_) {
            ::unlink(part_->c_str());
            ::unlink((part_->string() + engineSuffix).c_str());
            part_.reset();
        }
    }

    WebKitDownloads& owner_;
    // The engine's download until it is let go (cancelled or ended); never touched after that.
    GObjectPtr<WebKitDownload> download_;
    // The fresh hidden file the engine writes, and the name it gets once complete.
    std::optional<std::filesystem::path> part_;
    std::optional<std::filesystem::path> chosen_;
    std::unique_ptr<DownloadFetch> fetch_;
    // From the destination until the fetch ends: the engine's end waits for the fetch's outcome.
    bool fetching_ = false;
    bool failed_ = false;
    bool cancelled_ = false;
};

WebKitDownloads::WebKitDownloads(WebKitNetworkSession* network, Transfers& transfers, OwnerOf ownerOf)
    : network_(network), transfers_(transfers), ownerOf_(std::move(ownerOf)) {
    g_signal_connect(network_, "download-started", G_CALLBACK(onStarted), this);
}

WebKitDownloads::~WebKitDownloads() {
    g_signal_handlers_disconnect_by_data(network_, this);
    // Whatever still runs is interrupted; its record must not wait for signals nobody hears.
    for (const auto& transfer : std::vector(live_)) {
        transfers_.failed(*transfer);
        transfer->cancel();
        transfer->disconnect();
    }
    live_.clear();
}

void WebKitDownloads::onStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebKitDownloads*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    auto owner = view != nullptr && self->ownerOf_ ? self->ownerOf_(view) : nullptr;
    if (!owner) {
        // Nothing is saved that no window's page asked for.
        webkit_download_cancel(download);
        return;
    }
    auto transfer = std::make_shared<Transfer>(*self, download);
    transfer->connect();
    self->live_.push_back(transfer);
    self->transfers_.add(transfer, owner);
}

void WebKitDownloads::release(const Transfer* transfer) {
    std::erase_if(live_, [transfer](const auto& live) { return live.get() == transfer; });
}

} // namespace ostrel
