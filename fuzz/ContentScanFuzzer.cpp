// libFuzzer target for the content scan, whose fast path reads bytes by hand.
//
// Input: one byte choosing the file's name (a text file, a script without extension, a binary), then its
// content. The scan must report a text file as not UTF-8 exactly when it is not (unless its first bytes say
// it is an image, a PDF or an archive, which is never read as text), and keep its caps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skills/ContentScan.h"
#include "skills/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const char* const names[] = {"SKILL.md", "bin/tool", "image.png", "notes.txt"};
    const std::string name = names[data[0] % 4];
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    ostrel::ContentScan scan;
    scan.add(name, content, (data[0] & 4) != 0);

    bool encoding = false;
    std::size_t total = 0;
    for (const auto& finding : scan.findings) {
        encoding = encoding || finding.kind == ostrel::ContentScan::Kind::encoding;
        if (finding.file != name || finding.line > content.size() + 1)
            std::abort();
    }
    for (const auto count : scan.counts)
        total += count;
    const bool text = (name.ends_with(".md") || name.ends_with(".txt") || content.starts_with("#!")) &&
                      !ostrel::ContentScan::looksBinary(content);
    if ((text && encoding == ostrel::utf8::valid(content)) || total < scan.findings.size() ||
        scan.count(ostrel::ContentScan::Kind::encoding) > 1)
        std::abort();
    return 0;
}
