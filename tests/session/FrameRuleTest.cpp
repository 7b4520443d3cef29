// Which frames of a page keep their dialogs.
#include <gtest/gtest.h>

#include "webkit/extension/FrameRule.h"

namespace ostrel::frames {
namespace {

constexpr std::string_view site = "https://ostrel.example";

TEST(FrameRule, OnlySitePagesInsideSitePagesKeepTheirDialogs) {
    struct Case {
        Origin top;
        Origin frame;
        bool keeps;
    };
    const Case cases[] = {
        {{site, "ostrel.example"}, {site, "ostrel.example"}, true},
        // A frame of another origin, and what it creates: about:blank, srcdoc and javascript: frames
        // inherit its origin; data: and sandboxed frames have none.
        {{site, "ostrel.example"}, {"https://evil.example", "evil.example"}, false},
        {{site, "ostrel.example"}, {"null", ""}, false},
        {{site, "ostrel.example"}, {"http://ostrel.example", "ostrel.example"}, false},
        {{site, "ostrel.example"}, {"https://ostrel.example:8443", "ostrel.example"}, false},
        // Inside a sign-in page, frames of that page's host.
        {{"https://accounts.example", "accounts.example"},
         {"https://accounts.example", "accounts.example"},
         true},
        {{"https://accounts.example", "accounts.example"}, {"https://evil.example", "evil.example"}, false},
        // A main frame without an address of its own: nothing inside it keeps its dialogs.
        {{"", ""}, {"null", ""}, false},
        {{"", ""}, {site, "ostrel.example"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keepsDialogs(site, c.top, c.frame), c.keeps) << c.top.origin << " > " << c.frame.origin;
    }
}

} // namespace
} // namespace ostrel::frames
