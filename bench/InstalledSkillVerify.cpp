// `verify` of an installed Skill at the package limits (160 files, 8 MB) side by side with
// `git hash-object` of the same 160 files, in one run.
//
//   bench_InstalledSkillVerify            (from a Release build)
//
// Counters of BM_VerifyAgainstGit: verify_ms (InstalledSkill::verify: a descriptor walk, every file read
// and hashed with SHA-256 and compared with the record), git_ms (one `git hash-object` process hashing
// the same files with SHA-1, as git computes blob ids), and ratio = verify_ms / git_ms (goal <= 1.5).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "catalog/InstallGuide.h"
#include "skills/InstallRecord.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillPackage.h"
#include "support/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using ostrel::InstalledSkill;
using ostrel::InstallRecord;
using ostrel::SkillPackage;

struct Fixture {
    fs::path root;
    InstallRecord record;
    std::vector<std::string> gitArguments; // git hash-object and the 160 installed files
};

// The static local runs the lambda on the first call and keeps its result, so the benchmark and
// the cleanup in main see the same folder, record and argument list.
const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/ostrel-bench-verify-XXXXXX";
        f.root = ::mkdtemp(pattern);
        SkillPackage package{.name = "demo",
                             .repository = "owner/tools",
                             .path = "",
                             .commit = std::string(40, 'a'),
                             .files = {}};
        // Integer division rounds down, so the files together never exceed maxTotalSize.
        const std::size_t each = SkillPackage::maxTotalSize / SkillPackage::maxFiles;
        std::uint32_t seed = 7;
        for (std::size_t index = 0; index < SkillPackage::maxFiles; ++index) {
            std::string content = index == 0 ? "---\nname: demo\ndescription: Demo.\n---\n\n# Demo\n" : "";
            while (content.size() < each) {
                // Unsigned arithmetic wraps, which this generator relies on. The seed carries on
                // from file to file, so contents differ between files but repeat from run to run.
                seed = seed * 1103515245 + 12345;
                content += static_cast<char>('a' + (seed >> 16) % 26);
                // The newline is an extra byte after the size reaches a multiple of 80: at size 80
                // it lands at offset 80 and the size becomes 81.
                if (content.size() % 80 == 0)
                    content += '\n';
            }
            // Cuts that extra newline when `each` is itself a multiple of 80 and the loop ended
            // one byte over.
            content.resize(each);
            package.files.emplace(index == 0 ? "SKILL.md"
                                             : "parts/" + std::to_string(index / 20) + "/part" +
                                                   std::to_string(index) + ".md",
                                  std::move(content));
        }
        // A real install, so the record and git's arguments both refer to files on disk.
        const auto installed = package.install(f.root / "skills");
        if (!installed)
            throw std::runtime_error("install failed: " + installed.error().description());
        ostrel::InstallGuide guide;
        guide.id = "r1";
        guide.versionId = "v1";
        f.record = InstallRecord::of(package, guide, "generic", *installed);
        // With --no-filters git hashes the bytes as stored, with no attribute or line-ending
        // conversion.
        f.gitArguments = {"git", "hash-object", "--no-filters"};
        for (const auto& file : f.record.files)
            f.gitArguments.push_back((*installed / file.path).string());
        return f;
    }();
    return made;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fixture is built before the loop and stays out of both sums. The two sides alternate, so a
// change in machine load reaches both.
void BM_VerifyAgainstGit(benchmark::State& state) {
    const auto& f = fixture();
    double verify = 0;
    double git = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto verification = InstalledSkill::verify(f.record);
        verify += seconds(start);
        // Checked after the clock is read. The count also rejects a record that is intact but
        // covers fewer files.
        if (!verification || !verification->intact() || verification->unchanged.size() != 160)
            throw std::runtime_error("the installed Skill does not verify");

        start = std::chrono::steady_clock::now();
        std::string output;
        const int status = ostrel::test::run(f.gitArguments, output);
        git += seconds(start);
        // One line per file: 40 hexadecimal digits and a newline, so 6,560 bytes for 160 files.
        if (status != 0 || output.size() != 160 * 41)
            throw std::runtime_error("git hash-object failed");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["verify_ms"] = verify / n * 1000;
    state.counters["git_ms"] = git / n * 1000;
    // Both sums cover the same iterations, so the count cancels out.
    state.counters["ratio"] = verify / git;
}
BENCHMARK(BM_VerifyAgainstGit)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

// Written out instead of BENCHMARK_MAIN so that the installed files can be removed after the last
// benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code overload does not throw on a filesystem error, so a failed removal leaves the
    // exit status at 0.
    fs::remove_all(fixture().root, ignored);
    return 0;
}
