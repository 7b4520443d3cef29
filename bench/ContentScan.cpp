// The content scan of a package at the limits: 160 files, 8 MB in all, Markdown and scripts with a share of
// Chinese lines and a few findings, scanned on one core.
//
//   bench_ContentScan            (from a Release build)
//
// Argument: one line in N is Chinese (5: a typical mix; 1: every line, the slowest case). Goal: <= 20 ms.
#include <string>

#include <benchmark/benchmark.h>

#include "skills/ContentScan.h"
#include "skills/SkillPackage.h"

namespace {

using ostrel::SkillPackage;

// Every `chineseEvery`-th line is Chinese (1: all of them).
SkillPackage limitPackage(std::size_t chineseEvery) {
    SkillPackage package{
        .name = "demo", .repository = "owner/tools", .path = "", .commit = std::string(40, 'a'), .files = {}};
    const std::size_t each = SkillPackage::maxTotalSize / SkillPackage::maxFiles;
    const std::string english = "Read the input, check every field and write the report in Markdown form.\n";
    const std::string chinese = "读取输入，逐项检查每个字段，并以 Markdown 格式写出报告。\n";
    for (std::size_t index = 0; index < SkillPackage::maxFiles; ++index) {
        std::string content = index == 0 ? "---\nname: demo\ndescription: Demo.\n---\n" : "";
        if (index % 40 == 1)
            content = "#!/bin/sh\n";
        for (std::size_t line = 0; content.size() + chinese.size() < each; ++line)
            content += line % chineseEvery == chineseEvery - 1 ? chinese : english;
        if (index % 50 == 7)
            content += "hidden\u200Bword \u202Eend\n";
        content.resize(each, '\n');
        const std::string name = index == 0 ? "SKILL.md" : "docs/part" + std::to_string(index) + ".md";
        package.files.emplace(name, std::move(content));
    }
    return package;
}

void BM_ScanAtTheLimits(benchmark::State& state) {
    const auto package = limitPackage(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (const auto& [path, content] : package.files)
        bytes += content.size();
    for (auto _ : state) {
        auto scan = ostrel::ContentScan::of(package);
        benchmark::DoNotOptimize(scan);
    }
    state.counters["files"] = static_cast<double>(package.files.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1'048'576;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_ScanAtTheLimits)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
