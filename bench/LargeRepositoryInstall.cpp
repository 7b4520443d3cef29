// Installs a 5-file Skill from a repository whose archive passes a bound, so that the fetch goes on by
// the listing road for the Skill's folder alone, and compares it with the same Skill from a small
// repository by the archive road, side by side in one run.
//
//   bench_LargeRepositoryInstall            (from a Release build)
//
// Cases: small (archive road), unpacked (a 64 MB + 1 byte file elsewhere in the repository: the archive
// unpacks past 64 MB), announced (the archive is announced at 16 MB + 1 byte). Counter install_ms: one
// fetch plus the install into a fresh folder.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "LoopbackNoDelay.h"
#include "ScratchFolder.h"
#include "skills/SkillPackage.h"
#include "support/FakeGitHub.h"
#include "support/TestSettings.h"

namespace {

namespace fs = std::filesystem;
using ostrel::test::FakeGitHub;

struct Repository {
    fs::path folder;
    std::string commit;
};

FakeGitHub& github() {
    static auto* made = [] {
        auto& server = ostrel::test::processServer();
        ostrel::bench::answerWithoutDelay(server.port());
        return new FakeGitHub(server); // lives as long as the process
    }();
    return *made;
}

Repository make(const std::string& name, std::size_t filler) {
    Repository r;
    r.folder = ostrel::bench::scratchFolder("large");
    const auto skill = r.folder / "skills/demo";
    fs::create_directories(skill / "scripts");
    std::ofstream(skill / "SKILL.md") << "---\nname: demo\ndescription: Demo.\n---\n\n# Demo\n";
    for (int i = 1; i < 4; ++i)
        std::ofstream(skill / ("part" + std::to_string(i) + ".md")) << std::string(4096, 'a' + i);
    std::ofstream(skill / "scripts/run.sh") << "#!/bin/sh\necho demo\n";
    fs::permissions(skill / "scripts/run.sh", fs::perms::owner_exec, fs::perm_options::add);
    if (filler > 0) {
        fs::create_directories(r.folder / "assets");
        std::ofstream(r.folder / "assets/blank.img") << std::string(filler, '\0');
    }
    FakeGitHub::git(r.folder, {"init", "-q", "-b", "main"});
    FakeGitHub::git(r.folder, {"add", "-A"});
    FakeGitHub::git(r.folder, {"-c", "user.name=Bench", "-c", "user.email=bench@ostrel.example", "-c",
                               "commit.gpgsign=false", "commit", "-q", "-m", "bench"});
    github().publish(name, r.folder);
    r.commit = github().commitOf(name, "main");
    return r;
}

void installOnce(benchmark::State& state, const std::string& name, const Repository& r) {
    double total = 0;
    for (auto _ : state) {
        const fs::path skills = ostrel::bench::scratchFolder("skills") / "skills";
        const auto start = std::chrono::steady_clock::now();
        auto package = ostrel::SkillPackage::fetch(name, "skills/demo", r.commit, "demo");
        if (!package || package->files.size() != 5)
            throw std::runtime_error("the fetch failed: " +
                                     (package ? "wrong files" : package.error().description()));
        if (!package->install(skills))
            throw std::runtime_error("the install failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fs::remove_all(skills.parent_path());
    }
    state.counters["install_ms"] = total / static_cast<double>(state.iterations()) * 1000;
}

void BM_SmallRepositoryByArchive(benchmark::State& state) {
    static const auto r = make("owner/small", 0);
    installOnce(state, "owner/small", r);
}
BENCHMARK(BM_SmallRepositoryByArchive)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UnpackedPastTheBound(benchmark::State& state) {
    static const auto r = make("owner/unpacked", 67'108'865);
    installOnce(state, "owner/unpacked", r);
}
BENCHMARK(BM_UnpackedPastTheBound)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AnnouncedPastTheBound(benchmark::State& state) {
    static const auto r = [] {
        auto made = make("owner/announced", 0);
        github().announceLength(FakeGitHub::archivePath("owner/announced", made.commit), 16'777'217);
        return made;
    }();
    installOnce(state, "owner/announced", r);
}
BENCHMARK(BM_AnnouncedPastTheBound)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    ostrel::test::processServer(); // before anything reads the settings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
