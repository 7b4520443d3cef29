// Which page a retry loads, followed through loads, failures and ended web processes.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "session/LoadTracker.h"

namespace ostrel::testing {
namespace {

// Replays the order of events a web view reports, opened, started, then finished, failed or
// terminated, and checks after each stage which address retry offers. The tracker carries its
// history between calls, so the steps within a test depend on one another. The helper resolves a
// path against the production site.
Url page(const char* path) {
    return *productionSite().url(path);
}

TEST(LoadTracker, AFailedPageStaysTheRetryWhileItsFailureShows) {
    LoadTracker loads(productionSite());
    loads.opened(page("/community/topics"));
    loads.started();
    loads.failed(page("/status/503"));
    EXPECT_EQ(loads.retry(), page("/status/503"));
    // The second argument says whether the failure is still showing; while it is true, the new
    // address does not replace the failed one.
    loads.shown(page("/community/topics"), true);
    EXPECT_EQ(loads.retry(), page("/status/503")) << "the view went back, the failure still shows";
    loads.shown(page("/community/topics"), false);
    EXPECT_EQ(loads.retry(), page("/community/topics"));
    loads.failed(Url::parse("https://example.com/"));
    loads.shown(Url::parse("https://example.com/"), false);
    EXPECT_EQ(loads.retry(), page("/community/topics")) << "only site pages are retried";
}

TEST(LoadTracker, AnEndedProcessRetriesItsPageOnceAfterItLoaded) {
    LoadTracker loads(productionSite());
    loads.opened(page("/community/topics"));
    loads.started();
    loads.finished(page("/community/topics"));
    loads.terminated();
    EXPECT_EQ(loads.retry(), page("/community/topics")) << "first end after a complete load";
    // This round stands for the retry itself. A second end on the same page falls back to the
    // discover page, which avoids reloading a page that keeps ending its process.
    loads.opened(page("/community/topics"));
    loads.started();
    loads.finished(page("/community/topics"));
    loads.terminated();
    EXPECT_EQ(loads.retry(), page("/community/discover")) << "the same page ended again";

    loads.opened(page("/community/library"));
    loads.started();
    loads.finished(page("/community/library"));
    // This page never finishes, so the retry goes to the library page before it.
    loads.opened(page("/redirect-to-file"));
    loads.started();
    loads.terminated();
    EXPECT_EQ(loads.retry(), page("/community/library")) << "ended while loading: the last page that loaded";
}

} // namespace
} // namespace ostrel::testing
