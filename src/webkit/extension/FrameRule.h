// Which frames keep their own page dialogs. Plain C++ shared by the web process extension and its tests:
// the extension runs inside WebKit's web process, which links nothing of the application.
#pragma once

#include <string_view>

namespace ostrel::frames {

// A frame's security origin and host as its own document reports them (about:blank, srcdoc and
// javascript: frames report the origin they inherited; data: and sandboxed frames report "null").
struct Origin {
    std::string_view origin;
    std::string_view host;
};

// A frame inside a site page keeps alert, confirm, prompt, print and its file choosers only when it is a
// site page itself; inside a sign-in or payment page, only when it is on that page's host. The main frame
// is decided by the application, which knows the address it shows.
inline bool keepsDialogs(std::string_view siteOrigin, Origin top, Origin frame) {
    if (top.origin == siteOrigin) {
        return frame.origin == siteOrigin;
    }
    return !top.host.empty() && top.host == frame.host;
}

} // namespace ostrel::frames
