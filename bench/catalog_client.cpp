// Catalogue searches against a loopback server that holds every list and guide request for 200 ms: a
// request with three searches should cost about one request, a host-checked one about two. Also measures
// how fast a cancelled transfer lets go.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/SkillCatalog.h"
#include "support/TestSettings.h"

namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using ostrel::test::TestServer;
using Clock = std::chrono::steady_clock;

// Long enough to outweigh the client's own work, so the time shows how many requests ran one after
// another: three at once still end after about 200 ms, two in a row need at least 400 ms.
constexpr auto held = 200ms;

json resource(const std::string& id) {
    return {{"id", id},
            {"type", "skill"},
            {"status", "published"},
            {"currentVersionId", "v1"},
            {"versionId", "v1"},
            {"content", {{"title", id + " · 处理 pdf 转 markdown"}}}};
}

// Names the claudeCode environment as verified, which is the host that HostCheckedSearch asks for.
json guide(const std::string& id) {
    return {{"id", id},
            {"status", "published"},
            {"name", id},
            {"displayName", id},
            {"versionId", "v1"},
            {"currentVersionId", "v1"},
            {"source", json::object()},
            {"security", {{"status", "passed"}, {"checks", json::array()}}},
            {"environments", json::array({{{"id", "claudeCode"}, {"status", "verified"}}})}};
}

// The routes are set up once, on the first call, by the initialiser of a local static; later calls
// return the same server. A search timed before that first call would meet no routes.
TestServer& server() {
    static TestServer& configured = []() -> TestServer& {
        TestServer& s = ostrel::test::processServer();
        json items = json::array();
        for (const char* id : {"pdf-a", "pdf-b", "pdf-c", "pdf-d"}) {
            items.push_back(resource(id));
            s.route(std::string("/api/community/resources/") + id + "/skill-guide",
                    s.delayed(held, TestServer::reply(200, json{{"data", guide(id)}}.dump())));
        }
        // The reply is fixed, so every list request gets the same four items whatever its text.
        // Each of the four has a guide route above, so any three the search picks can be looked
        // up.
        s.route("/api/community/resources",
                s.delayed(held, TestServer::reply(200, json{{"data", {{"items", items}}}}.dump())));
        // Held far longer than the 10 s wait in CancelledTransfer, so there the transfer ends by
        // the stop request and not by a reply.
        s.route("/held", s.delayed(60s, TestServer::reply(200, "")));
        return s;
    }();
    return configured;
}

// A failed search ends the process, since a quick failure would otherwise pass as a fast run.
double seconds(const std::string& text) {
    auto started = Clock::now();
    auto found = ostrel::SkillCatalog::search(text, "skill", false, {});
    auto took = std::chrono::duration<double>(Clock::now() - started).count();
    if (!found) {
        std::fprintf(stderr, "search failed: %s\n", found.error().description().c_str());
        std::abort();
    }
    return took;
}

// The median time of a search with exactly one list request.
double oneRequest() {
    // Measured once per process and shared by the three search benchmarks, so their ratios have
    // the same base. Of seven sorted runs it takes index 3, the middle one.
    static const double median = [] {
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            runs.push_back(seconds("pdf"));
        }
        std::ranges::sort(runs);
        return runs[runs.size() / 2];
    }();
    return median;
}

void measure(benchmark::State& state, const std::string& text) {
    // Called for its set-up alone; it must come before oneRequest(), which searches without
    // preparing the routes.
    server();
    const double baseline = oneRequest();
    seconds(text); // opens the session's connections
    std::vector<double> runs;
    for (auto _ : state) {
        double took = seconds(text);
        state.SetIterationTime(took);
        runs.push_back(took);
    }
    std::ranges::sort(runs);
    state.counters["one_request_ms"] = baseline * 1000;
    // With ten iterations this is index 5, the upper of the two middle values.
    state.counters["median_ms"] = runs[runs.size() / 2] * 1000;
    state.counters["ratio"] = runs[runs.size() / 2] / baseline;
}

void OneListRequest(benchmark::State& state) {
    measure(state, "pdf");
}
// "pdf-to-markdown", "pdf to markdown", "pdf": three list requests at once.
void ThreeSearches(benchmark::State& state) {
    measure(state, "pdf to markdown");
}
// "用 处理 pdf", "pdf", "处理", then the guides of the best three.
void HostCheckedSearch(benchmark::State& state) {
    // The lists wait 200 ms together and the guides another 200 ms after them, so the ratio should
    // come out near 2.
    measure(state, "用 Claude Code 处理 pdf");
}

void CancelledTransfer(benchmark::State& state) {
    TestServer& s = server();
    std::vector<double> runs;
    for (auto _ : state) {
        std::stop_source stop;
        ostrel::HttpRequest request;
        request.url = s.url("/held");
        // Read before the transfer starts; read later, it could already include this request, and
        // the wait for one more would run out.
        size_t before = s.requestCount("/held");
        // The async policy forces a thread of its own. A deferred task would start only at get(),
        // and the server would never see the request being waited for.
        auto pending = std::async(std::launch::async, [&] {
            return ostrel::SkillCatalog::session().fetch(request, stop.get_token());
        });
        s.waitForRequests("/held", before + 1, 10s);
        std::this_thread::sleep_for(20ms);
        // The clock starts before request_stop() because stop callbacks run inside that call, and
        // their time belongs to the result.
        auto started = Clock::now();
        stop.request_stop();
        auto result = pending.get();
        double took = std::chrono::duration<double>(Clock::now() - started).count();
        if (result || !result.error().isCancelled()) {
            std::abort();
        }
        state.SetIterationTime(took);
        runs.push_back(took);
    }
    std::ranges::sort(runs);
    state.counters["max_ms"] = runs.back() * 1000;
}

BENCHMARK(OneListRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ThreeSearches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(HostCheckedSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
// The count is fixed because the short manual time leaves out the 20 ms pause, and a count chosen
// from it would make the run very long.
BENCHMARK(CancelledTransfer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
