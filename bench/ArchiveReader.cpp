// Reads a real repository archive of 16 MB (64 MB once decompressed) and compares the reader with plain
// zlib inflate of the same bytes in the same run.
//
//   bench_ArchiveReader            (from a Release build)
//
// Counters: archive_MBps, prefaulted_MBps and inflate_MBps (compressed input per second), ratio (reader
// throughput over plain inflate into a buffer whose pages were already touched, the inflate work alone;
// goal >= 0.9), ratio_fresh (the same against inflate into a freshly allocated buffer, which pays the page
// faults a reader also pays) and peak_MB (the process's peak resident memory while one archive is read,
// input included; goal < 100).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "skills/SkillPackage.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    std::string commit;
    std::string archive;
    std::size_t inflatedSize = 0;
};

std::string shell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen");
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
    return output;
}

// Text from a small vocabulary, which compresses about four to one, as source code and prose do.
void writeText(const fs::path& file, std::size_t size, unsigned& seed) {
    static const char letters[] = "etaoinshrdlucmfwypvbgkqjxz";
    std::string words[128];
    unsigned state = 12345;
    for (auto& word : words) {
        state = state * 1103515245u + 12345u;
        const auto length = 3 + (state >> 16) % 7;
        for (unsigned i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            word.push_back(letters[(state >> 16) % 26]);
        }
    }
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 128];
        text.push_back(((seed >> 8) & 15) == 0 ? '\n' : ' ');
    }
    text.resize(size);
    std::ofstream(file, std::ios::binary) << text;
}

const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture f;
        char pattern[] = "/tmp/ostrel-bench-XXXXXX";
        const fs::path folder = ::mkdtemp(pattern);
        const fs::path repo = folder / "tools";
        shell("git init -q -b main " + repo.string());
        fs::create_directories(repo / "skills/demo/scripts");
        std::ofstream(repo / "skills/demo/SKILL.md")
            << "---\nname: demo\ndescription: Demo.\n---\n\n# Demo\n";
        unsigned seed = 7;
        for (int i = 0; i < 8; ++i) {
            writeText(repo / "skills/demo/scripts" / ("part" + std::to_string(i) + ".txt"), 100'000, seed);
        }
        for (int i = 0; i < 61; ++i) {
            fs::create_directories(repo / "data" / std::to_string(i % 8));
            writeText(repo / "data" / std::to_string(i % 8) / ("blob" + std::to_string(i) + ".txt"),
                      1'048'576, seed);
        }
        const std::string git =
            "git -C " + repo.string() + " -c user.name=Bench -c user.email=bench@ostrel.example ";
        shell(git + "add -A && " + git + "-c commit.gpgsign=false commit -q -m bench");
        f.commit = shell(git + "rev-parse HEAD");
        f.commit.pop_back();
        f.archive = shell(git + "archive --format=tar.gz --prefix=tools-" + f.commit + "/ " + f.commit);
        f.inflatedSize =
            shell(git + "archive --format=tar --prefix=tools-" + f.commit + "/ " + f.commit).size();
        fs::remove_all(folder);
        if (f.archive.size() > 16'777'216 || f.inflatedSize > 67'108'864) {
            throw std::runtime_error("the fixture archive is over the reader's limits");
        }
        return f;
    }();
    return made;
}

// Plain inflate at its best: one call into a buffer that has room for everything.
std::size_t plainInflate(const std::string& data, char* out, std::size_t size) {
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out);
    stream.avail_out = static_cast<uInt>(size);
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("inflate");
    }
    return produced;
}

double readArchiveSeconds(const Fixture& f) {
    const auto start = std::chrono::steady_clock::now();
    auto package = ostrel::SkillPackage::archive(f.archive, "owner/tools", "skills/demo", f.commit, "demo");
    const auto end = std::chrono::steady_clock::now();
    if (!package || package->files.size() != 9) {
        throw std::runtime_error("the archive was not read");
    }
    benchmark::DoNotOptimize(package);
    return std::chrono::duration<double>(end - start).count();
}

// The output buffer is allocated inside the timing, as any reader must: the fresh pages a reader pays for.
double plainSeconds(const Fixture& f) {
    const auto start = std::chrono::steady_clock::now();
    auto* out = static_cast<char*>(std::malloc(f.inflatedSize));
    benchmark::DoNotOptimize(plainInflate(f.archive, out, f.inflatedSize));
    std::free(out);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// The same into a buffer whose pages were touched beforehand: the inflate work alone.
double prefaultedSeconds(const Fixture& f, std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plainInflate(f.archive, out.data(), out.size()));
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// Peak resident memory (VmHWM) in MB while one archive is read, after resetting the peak to the present.
double peakMegabytes(const Fixture& f) {
    std::ofstream("/proc/self/clear_refs") << "5";
    readArchiveSeconds(f);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return -1;
}

void BM_ArchiveVersusPlainInflate(benchmark::State& state) {
    const auto& f = fixture();
    const double peak = peakMegabytes(f);
    double archive = 0;
    double plain = 0;
    double prefaulted = 0;
    std::string touched(f.inflatedSize, '\0');
    for (auto _ : state) {
        // Alternating keeps all three under the same conditions (cache, frequency) within one run.
        plain += plainSeconds(f);
        archive += readArchiveSeconds(f);
        prefaulted += prefaultedSeconds(f, touched);
    }
    const double megabytes =
        static_cast<double>(f.archive.size()) / 1e6 * static_cast<double>(state.iterations());
    state.counters["compressed_MB"] = static_cast<double>(f.archive.size()) / 1e6;
    state.counters["inflated_MB"] = static_cast<double>(f.inflatedSize) / 1e6;
    state.counters["archive_MBps"] = megabytes / archive;
    state.counters["inflate_MBps"] = megabytes / plain;
    state.counters["prefaulted_MBps"] = megabytes / prefaulted;
    state.counters["ratio"] = prefaulted / archive;
    state.counters["ratio_fresh"] = plain / archive;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ArchiveVersusPlainInflate)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
