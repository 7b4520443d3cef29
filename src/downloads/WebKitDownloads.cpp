#include "downloads/WebKitDownloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "session/GObjectPtr.h"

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
    void cancel() override {
        cancelled_ = true;
        webkit_download_cancel(download_.get());
        removePartialFile();
    }

    // No signal reaches the adapter any more.
    void disconnect() { g_signal_handlers_disconnect_by_data(download_.get(), this); }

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
                webkit_download_set_destination(self->download_.get(), part->c_str());
            });
        return TRUE;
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
        self->owner_.transfers_.failed(*self);
    }

    // The engine's last signal, after a failure too.
    static void onFinished(WebKitDownload*, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        auto keep = self->shared_from_this();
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
    GObjectPtr<WebKitDownload> download_;
    // The fresh hidden file the engine writes, and the name it gets once complete.
    std::optional<std::filesystem::path> part_;
    std::optional<std::filesystem::path> chosen_;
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
