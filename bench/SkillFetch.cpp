// Fetches a 40-file Skill through the listing road from the fake GitHub, which holds every raw file for
// 50 ms, and compares the time with the floor that four parallel downloads allow.
//
//   bench_SkillFetch            (from a Release build)
//
// Counters: fetch_ms (one whole fetch), api_ms (the commit lookup and the tree listing alone, on a fresh
// session, as the fetch makes them), floor_ms = 10 x 50 ms + api_ms, and ratio = fetch_ms / floor_ms
// (goal <= 1.2). OSTREL_BENCH_NAGLE=1 leaves the test server's delayed answers in place (see below).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "LoopbackNoDelay.h"
#include "ScratchFolder.h"
#include "base/HttpSession.h"
#include "base/Settings.h"
#include "skills/SkillPackage.h"
#include "support/FakeGitHub.h"
#include "support/TestSettings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ostrel::test::FakeGitHub;

constexpr auto hold = 50ms;
const std::string repository = "owner/tools";

struct Fixture {
    fs::path folder;
    std::string commit;
    std::string tree;
    FakeGitHub* github = nullptr; // lives as long as the process
};

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        auto& server = ostrel::test::processServer();
        ostrel::bench::answerWithoutDelay(server.port());
        f.folder = ostrel::bench::scratchFolder("fetch");
        const auto skill = f.folder / "skills/demo";
        fs::create_directories(skill / "parts");
        std::ofstream(skill / "SKILL.md") << "---\nname: demo\ndescription: Demo.\n---\n\n# Demo\n";
        for (int i = 1; i < 40; ++i) {
            std::ofstream(skill / "parts" / ("part" + std::to_string(i) + ".md"))
                << std::string(4096, 'a' + i % 26);
        }
        std::ofstream(f.folder / "README.md") << "# Tools\n";
        FakeGitHub::git(f.folder, {"init", "-q", "-b", "main"});
        FakeGitHub::git(f.folder, {"add", "-A"});
        FakeGitHub::git(f.folder, {"-c", "user.name=Bench", "-c", "user.email=bench@ostrel.example", "-c",
                                   "commit.gpgsign=false", "commit", "-q", "-m", "bench"});
        f.github = new FakeGitHub(server);
        f.github->publish(repository, f.folder);
        f.github->holdRawFiles(hold);
        f.commit = f.github->commitOf(repository, "main");
        f.tree = f.github->treeOf(repository, f.commit);
        return f;
    }();
    return made;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two API calls of the listing road on a session of their own, as a fetch makes them.
double apiSeconds(const Fixture& f) {
    const auto& settings = ostrel::Settings::current();
    const auto start = std::chrono::steady_clock::now();
    ostrel::HttpSession::Options options = ostrel::HttpSession::defaults();
    const ostrel::HttpSession session(options);
    const auto api = "https://" + settings.githubApiHost + "/repos/" + repository;
    if (!ostrel::SkillPackage::read(session, api + "/commits/main", 8'388'608, {}) ||
        !ostrel::SkillPackage::read(session, api + "/git/trees/" + f.tree + "?recursive=1", 8'388'608, {})) {
        throw std::runtime_error("the API calls failed");
    }
    return seconds(start);
}

double fetchSeconds() {
    const auto start = std::chrono::steady_clock::now();
    auto package = ostrel::SkillPackage::fetch(repository, "skills/demo", "main", "demo");
    const double elapsed = seconds(start);
    if (!package || package->files.size() != 40) {
        throw std::runtime_error("the fetch failed: " +
                                 (package ? std::string("wrong files") : package.error().description()));
    }
    return elapsed;
}

void BM_ListingRoadWithHeldFiles(benchmark::State& state) {
    const auto& f = fixture();
    double fetch = 0;
    double api = 0;
    for (auto _ : state) {
        api += apiSeconds(f);
        fetch += fetchSeconds();
    }
    const auto n = static_cast<double>(state.iterations());
    const double floor = 10 * std::chrono::duration<double>(hold).count() + api / n;
    state.counters["fetch_ms"] = fetch / n * 1000;
    state.counters["api_ms"] = api / n * 1000;
    state.counters["floor_ms"] = floor * 1000;
    state.counters["ratio"] = (fetch / n) / floor;
}
BENCHMARK(BM_ListingRoadWithHeldFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    ostrel::test::processServer(); // before anything reads the settings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
