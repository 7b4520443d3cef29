// The WebKitGTK side of the download list: every download the one network session starts is handed to
// `Transfers`, and the download's signals become the list's callbacks.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <webkit/webkit.h>

#include "base/HttpSession.h"
#include "downloads/Transfers.h"

namespace ostrel {

class WebKitDownloads {
public:
    // The session whose window shows a web view; none for a view that is not a window's.
    using OwnerOf = std::function<std::shared_ptr<Workspace>(WebKitWebView*)>;

    // `network` and `transfers` are unowned and outlive this adapter.
    WebKitDownloads(WebKitNetworkSession* network, Transfers& transfers, OwnerOf ownerOf);
    ~WebKitDownloads();
    WebKitDownloads(const WebKitDownloads&) = delete;
    WebKitDownloads& operator=(const WebKitDownloads&) = delete;

    class Transfer;

private:
    static void onStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);
    void release(const Transfer* transfer);

    WebKitNetworkSession* network_; // unowned
    Transfers& transfers_;
    OwnerOf ownerOf_;
    // Fetches the bodies of repeatable downloads again, faster than the engine hands them on.
    HttpSession http_;
    // Downloads the engine still reports on; each is let go after its last signal.
    std::vector<std::shared_ptr<Transfer>> live_;
};

} // namespace ostrel
