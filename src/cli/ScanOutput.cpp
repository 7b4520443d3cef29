// The content scan as ostrel-skill shows it: a JSON list for programs, summary and full list for people,
// and the refusal that --refuse-hidden asks for.
#include <iostream>

#include "cli/Commands.h"

namespace ostrel::cli {

json findingsJson(const ContentScan& scan) {
    json list = json::array();
    for (const auto& finding : scan.findings)
        list.push_back({
            {"file", finding.file},
            {"line", finding.line == 0 ? json(nullptr) : json(finding.line)},
            {"kind", ContentScan::key(finding.kind)},
            {"detail", finding.detail},
        });
    return list;
}

void printScan(std::ostream& out, const ContentScan& scan) {
    if (scan.clean()) {
        out << "内容检查：未发现隐藏文字、可执行文件、非 UTF-8 文本或超长行。\n";
        return;
    }
    out << "内容检查（仅供参考，不影响安装）：\n";
    for (const auto& line : scan.summary())
        out << "  " << printable(line.text) << '\n';
    out << "  明细：\n";
    for (const auto& finding : scan.findings)
        if (finding.kind != ContentScan::Kind::script) // all on their summary line
            out << "    " << printable(finding.text()) << '\n';
    if (const auto omitted = scan.omitted())
        out << "    另有 " << omitted << " 处未列出。\n";
}

Subscription showScanBeforeInstall(const SkillFinder& finder, const CommandLine& line) {
    // Standard output stays the installed folder (or the one JSON document) for scripts to read; a
    // refusal is explained by what was found.
    if (line.has("--json") && !line.has("--refuse-hidden"))
        return {};
    return finder.scan().observe([](const std::optional<ContentScan>& scan) {
        if (scan)
            printScan(std::cerr, *scan);
    });
}

} // namespace ostrel::cli
