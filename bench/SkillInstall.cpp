// The install path end to end, side by side with tools that make the same requests and writes, in one run.
//
//   bench_SkillInstall            (from a Release build)
//
// BM_InstallAgainstCurl/<road>/<files>: `ostrel-skill install` of a Skill of 12, 83 or 160 files through
//   the archive road (road 0) or the listing road (road 1), against curl making the same requests: the
//   ones the install made, as the server saw them, in the same order, the raw files four at a time (one
//   curl process for the requests before them, one for them, one for those after them). Counters:
//   ostrel_ms and curl_ms (medians of the runs; curl trusting what the client trusts, the same way: the
//   system's authorities looked up by name in /etc/ssl/certs (--capath) plus the test certificate), ratio
//   (goal <= 1.25); bundle_curl_ms and bundle_ratio against curl parsing the whole system bundle per
//   connection, and lean_curl_ms, lean_ratio against curl trusting the test certificate alone;
//   ostrel_cpu_ms and curl_cpu_ms are the mean processor times. OSTREL_BENCH_RUNS
//   sets the number of runs (9). work_ms and work_ratio compare with the same curl run followed by what
//   the install writes: the Skill's files out of the archive (tar -x) or the raw files, flushed with
//   `sync -f`. requests and body_kB count what each side asks and receives.
// BM_DurableWriteAgainstTar: the installer writing 160 files of 4 KB against `tar -x` of the same files
//   followed by `sync -f` on that folder, the same durability. Counters: install_ms, tar_ms, ratio (goal
//   <= 1.5).
// BM_PeakMemory: `/usr/bin/time -v ostrel-skill install` of a 5 MB Skill from a 40 MB repository by the
//   archive road, against `git archive | tar -x` of the same folder. Counters: ostrel_MB, git_tar_MB,
//   goal_MB = 2 x the Skill's size + 20 MB, and small_MB for a Skill of 12 small files.
// Every ostrel-skill run starts with an empty install ledger of its own. OSTREL_BENCH_WRAPPER, when set,
// is put before each ostrel-skill command (a profiler or a tracer).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "FakeCatalog.h"
#include "LoopbackNoDelay.h"
#include "ScratchFolder.h"
#include "skills/SkillInstaller.h"
#include "support/FakeGitHub.h"
#include "support/TestSettings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ostrel::test::FakeCatalog;
using ostrel::test::FakeGitHub;
using Clock = std::chrono::steady_clock;

const int runs = std::getenv("OSTREL_BENCH_RUNS") ? std::atoi(std::getenv("OSTREL_BENCH_RUNS")) : 9;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The processor time (user and system) of every child of this process that has ended so far, in seconds.
double childrenCpu() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `command` with /bin/sh and returns its wall time in seconds, adding its processor time to `cpu`;
// throws when it fails.
double timed(const std::string& command, double* cpu = nullptr) {
    const double cpuBefore = childrenCpu();
    const auto start = Clock::now();
    pid_t child = 0;
    const char* words[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(words), environ) != 0) {
        throw std::runtime_error("cannot start " + command);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (cpu != nullptr) {
        *cpu += childrenCpu() - cpuBefore;
    }
    return wall;
}

std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen");
    }
    char buffer[4096];
    for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    ::pclose(pipe);
    return text;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Text from a small vocabulary, which compresses about four to one, as source code and prose do.
std::string text(std::size_t size, unsigned& seed) {
    static const auto words = [] {
        static const char letters[] = "etaoinshrdlucmfwypvbgkqjxz";
        std::vector<std::string> made(128);
        unsigned state = 12345;
        for (auto& word : made) {
            state = state * 1103515245u + 12345u;
            const auto length = 3 + (state >> 16) % 7;
            for (unsigned i = 0; i < length; ++i) {
                state = state * 1103515245u + 12345u;
                word.push_back(letters[(state >> 16) % 26]);
            }
        }
        return made;
    }();
    std::string out;
    out.reserve(size + 16);
    while (out.size() < size) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % 128];
        out.push_back(((seed >> 8) & 15) == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

void write(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

fs::path temporaryFolder(const std::string& name) {
    return ostrel::bench::scratchFolder(name);
}

// The catalogue and GitHub on the process's loopback server, with one repository per Skill.
struct World {
    ostrel::test::TestServer& server = ostrel::test::processServer();
    FakeCatalog catalog{server};
    FakeGitHub github{server};
    fs::path folder = temporaryFolder("repos");
    std::map<std::string, std::string> commits; // catalogue id -> commit

    World() { ostrel::bench::answerWithoutDelay(server.port()); }

    // Publishes a repository holding the Skill "skills/<name>" with `files` files (SKILL.md included)
    // of `fileSize` bytes, and `otherBytes` of other files, under catalogue ids "<name>-archive" (a
    // lowercase commit) and "<name>-listing" (the same commit in capitals, which takes the listing road).
    void publish(const std::string& name, int files, std::size_t fileSize, std::size_t otherBytes) {
        const auto repo = folder / name;
        unsigned seed = static_cast<unsigned>(files * 7919 + 17);
        write(repo / "skills" / name / "SKILL.md",
              "---\nname: " + name + "\ndescription: Bench.\n---\n\n# " + name + "\n");
        for (int i = 1; i < files; ++i) {
            write(repo / "skills" / name / ("part" + std::to_string(i % 6)) /
                      ("f" + std::to_string(i) + ".md"),
                  text(fileSize, seed));
        }
        for (std::size_t done = 0, i = 0; done < otherBytes; done += 1'048'576, ++i) {
            write(repo / "data" / std::to_string(i % 8) / ("blob" + std::to_string(i) + ".txt"),
                  text(std::min<std::size_t>(1'048'576, otherBytes - done), seed));
        }
        write(repo / "README.md", "# " + name + "\n");
        FakeGitHub::git(repo, {"init", "-q", "-b", "main"});
        FakeGitHub::git(repo, {"add", "-A"});
        FakeGitHub::git(repo, {"-c", "user.name=Bench", "-c", "user.email=bench@ostrel.example", "-c",
                               "commit.gpgsign=false", "commit", "-q", "-m", "bench"});
        const std::string repository = "bench/" + name;
        github.publish(repository, repo);
        const std::string commit = github.commitOf(repository, "main");
        std::string upper = commit;
        std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
        for (const auto& [road, pinned] : {std::pair{"archive", commit}, std::pair{"listing", upper}}) {
            const std::string id = name + "-" + road;
            catalog.add({.id = id,
                         .name = name,
                         .repository = repository,
                         .path = "skills/" + name,
                         .commit = pinned});
        }
        commits[name] = commit;
    }
};

World& world() {
    static World* made = [] {
        auto* w = new World; // lives as long as the process, like the server it routes on
        w->publish("skill12", 12, 4096, 1'048'576);
        w->publish("skill83", 83, 4096, 1'048'576);
        w->publish("skill160", 160, 4096, 1'048'576);
        w->publish("big", 50, 104'857, 35 * 1'048'576);
        return w;
    }();
    return *made;
}

// Each install keeps its install record in a data folder of its own beside `into`, which starts empty: the
// records of earlier runs (whose Skills are gone) would otherwise pile up in the user's data folder and make
// every later install read them all.
std::string installCommand(const std::string& id, const fs::path& into) {
    const char* wrapper = std::getenv("OSTREL_BENCH_WRAPPER"); // e.g. "strace -f -tt -o trace"
    return "env XDG_DATA_HOME=" + quoted((into.parent_path() / "data").string()) + " " +
           (wrapper ? std::string(wrapper) + " " : std::string()) + quoted(OSTREL_SKILL_PROGRAM) +
           " install --host generic --dir " + quoted(into.string()) + " " + quoted(id) + " >/dev/null";
}

// What the client trusts: the system's bundle and the test certificate, in one file for curl.
const std::string& trustedBundle() {
    static const std::string path = [] {
        const auto file = temporaryFolder("trust") / "bundle.pem";
        std::ifstream system("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
        std::ifstream test(ostrel::test::TestCertificate::shared().pemPath(), std::ios::binary);
        std::ofstream(file, std::ios::binary) << system.rdbuf() << "\n" << test.rdbuf();
        return file.string();
    }();
    return path;
}

// curl making `targets` (request targets as the server saw them) in order, but the raw files four at a
// time; everything it receives is written to files below `into`.
enum class Trust { lookup, bundle, testOnly };

std::string curlCommand(const std::vector<std::string>& targets, const fs::path& into, Trust trust) {
    const auto& server = world().server;
    // The client finds the system's authorities by name, as --capath does; the bundle variant parses all
    // of them for every connection, the lean one trusts the test certificate alone.
    const std::string test = quoted(ostrel::test::TestCertificate::shared().pemPath().string());
    const std::string authorities = trust == Trust::bundle   ? "--cacert " + quoted(trustedBundle())
                                    : trust == Trust::lookup ? "--cacert " + test + " --capath /etc/ssl/certs"
                                                             : "--cacert " + test;
    const std::string common = "curl -sS --fail --no-progress-meter " + authorities +
                               " -H 'User-Agent: VemoOstrel-Mac' --create-dirs";
    std::string command;
    std::string raw;
    std::string sequential;
    int index = 0;
    const auto flushSequential = [&] {
        if (!sequential.empty()) {
            command += (command.empty() ? "" : " && ") + common + sequential;
            sequential.clear();
        }
    };
    for (const auto& target : targets) {
        const std::string out = " -o " + quoted((into / ("r" + std::to_string(index++))).string()) + " " +
                                quoted(server.url(target));
        // Raw files are the only paths of the form /owner/repo/<commit>/<path>.
        const bool isRaw = target.find("/api/") != 0 && target.find("/repos/") != 0 &&
                           target.find("/tar.gz/") == std::string::npos;
        if (isRaw) {
            flushSequential();
            raw += out;
            continue;
        }
        if (!raw.empty()) {
            command += " && " + common + " --parallel --parallel-immediate --parallel-max 4" + raw;
            raw.clear();
        }
        sequential += out;
    }
    if (!raw.empty()) {
        command += " && " + common + " --parallel --parallel-immediate --parallel-max 4" + raw;
    }
    flushSequential();
    return command;
}

// What the install does after its requests, for the shell: the Skill's files written out of what curl
// received (the archive's Skill folder, or the raw files as they are) and flushed with `sync -f`, the
// durability that the installer gives them.
std::string writeOut(const std::vector<std::string>& targets, std::int64_t files, const fs::path& into) {
    std::string command;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        if (targets[index].find("/tar.gz/") != std::string::npos) {
            const auto skill = into / "skill";
            command += "mkdir " + quoted(skill.string()) + " && tar -xzf " +
                       quoted((into / ("r" + std::to_string(index))).string()) + " -C " +
                       quoted(skill.string()) + " --wildcards " +
                       quoted("*/skills/skill" + std::to_string(files) + "/*") + " && ";
        }
    }
    return command + "sync -f " + quoted(into.string());
}

void BM_InstallAgainstCurl(benchmark::State& state) {
    auto& w = world();
    const std::string id =
        "skill" + std::to_string(state.range(1)) + (state.range(0) == 0 ? "-archive" : "-listing");
    std::vector<double> ostrel;
    std::vector<double> curl;
    std::vector<double> leanCurl;
    std::vector<double> bundleCurl;
    std::vector<double> work;
    double requests = 0;
    double bodyBytes = 0;
    double ostrelCpu = 0;
    double curlCpu = 0;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            const auto folder = temporaryFolder("install");
            const auto before = w.server.requests().size();
            ostrel.push_back(timed(installCommand(id, folder / "skills"), &ostrelCpu));
            std::vector<std::string> targets;
            const auto seen = w.server.requests();
            for (auto at = seen.begin() + static_cast<std::ptrdiff_t>(before); at != seen.end(); ++at) {
                targets.push_back(at->target);
            }
            // Interleaved, so that a change of the machine's load reaches every road alike.
            curl.push_back(timed(curlCommand(targets, folder / "curl", Trust::lookup), &curlCpu));
            bundleCurl.push_back(timed(curlCommand(targets, folder / "bundle", Trust::bundle)));
            leanCurl.push_back(timed(curlCommand(targets, folder / "lean", Trust::testOnly)));
            work.push_back(timed(curlCommand(targets, folder / "work", Trust::lookup) + " && " +
                                 writeOut(targets, state.range(1), folder / "work")));
            requests = static_cast<double>(targets.size());
            bodyBytes = 0;
            for (const auto& entry : fs::directory_iterator(folder / "curl")) {
                bodyBytes += static_cast<double>(entry.file_size());
            }
            fs::remove_all(folder);
        }
    }
    state.counters["ostrel_ms"] = median(ostrel) * 1000;
    state.counters["curl_ms"] = median(curl) * 1000;
    state.counters["ratio"] = median(ostrel) / median(curl);
    state.counters["ostrel_cpu_ms"] = ostrelCpu / runs * 1000;
    state.counters["curl_cpu_ms"] = curlCpu / runs * 1000;
    state.counters["bundle_curl_ms"] = median(bundleCurl) * 1000;
    state.counters["bundle_ratio"] = median(ostrel) / median(bundleCurl);
    state.counters["lean_curl_ms"] = median(leanCurl) * 1000;
    state.counters["lean_ratio"] = median(ostrel) / median(leanCurl);
    state.counters["work_ms"] = median(work) * 1000;
    state.counters["work_ratio"] = median(ostrel) / median(work);
    state.counters["requests"] = requests;
    state.counters["body_kB"] = bodyBytes / 1000;
}
BENCHMARK(BM_InstallAgainstCurl)
    ->ArgsProduct({{0, 1}, {12, 83, 160}})
    ->ArgNames({"road", "files"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_DurableWriteAgainstTar(benchmark::State& state) {
    ostrel::SkillPackage package{.name = "durable",
                                 .repository = "bench/durable",
                                 .path = "durable",
                                 .commit = std::string(40, 'a'),
                                 .files = {}};
    package.files["SKILL.md"] = "---\nname: durable\ndescription: Bench.\n---\n\n# Durable\n";
    unsigned seed = 3;
    for (int i = 1; i < 160; ++i) {
        package.files["part" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".md"] = text(4096, seed);
    }
    // The same files as a tar archive, made once.
    const auto source = temporaryFolder("tar-source");
    for (const auto& [path, content] : package.files) {
        write(source / "durable" / path, content);
    }
    const auto archive = source.string() + ".tar";
    timed("tar -cf " + quoted(archive) + " -C " + quoted(source.string()) + " durable");

    std::vector<double> install;
    std::vector<double> tar;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            const auto folder = temporaryFolder("durable");
            const auto start = Clock::now();
            if (!ostrel::SkillInstaller().install(package, folder / "skills", {})) {
                throw std::runtime_error("install failed");
            }
            install.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            fs::create_directories(folder / "tar");
            tar.push_back(timed("tar -xf " + quoted(archive) + " -C " + quoted((folder / "tar").string()) +
                                " && sync -f " + quoted((folder / "tar").string())));
            fs::remove_all(folder);
        }
    }
    fs::remove_all(source);
    fs::remove(archive);
    state.counters["install_ms"] = median(install) * 1000;
    state.counters["tar_ms"] = median(tar) * 1000;
    state.counters["ratio"] = median(install) / median(tar);
}
BENCHMARK(BM_DurableWriteAgainstTar)->Unit(benchmark::kMillisecond)->Iterations(1);

// The "Maximum resident set size" that /usr/bin/time -v reports for `command`, in MB.
double peakMegabytes(const std::string& command) {
    const auto report = output("/usr/bin/time -v sh -c " + quoted(command) + " 2>&1 >/dev/null");
    if (report.find("Exit status: 0\n") == std::string::npos) {
        throw std::runtime_error("failed: " + command + "\n" + report);
    }
    const std::string key = "Maximum resident set size (kbytes): ";
    const auto at = report.find(key);
    if (at == std::string::npos) {
        throw std::runtime_error("no peak memory in: " + report);
    }
    return std::stod(report.substr(at + key.size())) / 1024;
}

void BM_PeakMemory(benchmark::State& state) {
    auto& w = world();
    std::uintmax_t skillBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(w.folder / "big/skills/big")) {
        if (entry.is_regular_file()) {
            skillBytes += entry.file_size();
        }
    }
    double ostrel = 0;
    double small = 0; // the same program installing a Skill of 12 small files: what any install costs
    double gitTar = 0;
    for (auto _ : state) {
        const auto folder = temporaryFolder("peak");
        // Measured on ostrel-skill itself, not on the shell that starts it.
        ostrel = peakMegabytes("exec " + installCommand("big-archive", folder / "skills"));
        small = peakMegabytes("exec " + installCommand("skill12-archive", folder / "small" / "skills"));
        fs::create_directories(folder / "tar");
        gitTar =
            peakMegabytes("git -C " + quoted((w.folder / "big").string()) + " archive " + w.commits["big"] +
                          " skills/big | tar -x -C " + quoted((folder / "tar").string()));
        fs::remove_all(folder);
    }
    const double skill = static_cast<double>(skillBytes) / 1'048'576;
    state.counters["skill_MB"] = skill;
    state.counters["ostrel_MB"] = ostrel;
    state.counters["git_tar_MB"] = gitTar;
    state.counters["small_MB"] = small;
    state.counters["goal_MB"] = 2 * skill + 20;
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    ostrel::test::processServer(); // before anything reads the settings; exports OSTREL_SETTINGS
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
