// Reads a repository archive as it downloads: inflates it in steps, walks the tar stream as it appears
// and keeps only the Skill folder's files, so that its memory follows the Skill's size, not the
// repository's.
#pragma once

#include <memory>
#include <stop_token>
#include <string_view>

#include "base/Failure.h"
#include "skills/SkillPackage.h"

namespace ostrel {

class ArchiveReader {
public:
    // Reads the archive of `package.repository` at `package.commit` for the files of `package.path`; with
    // `skipHidden`, hidden regular files are left out (listed in `skipped`) instead of refused.
    ArchiveReader(SkillPackage package, std::stop_token stop, bool skipHidden = false);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Takes the next piece of the compressed archive. A fault found in it is kept and reported by
    // finish(); the rest of the stream is still inflated, because a fault of the compressed stream (a
    // damaged or overlong stream) is the one reported when both occur.
    void feed(std::string_view compressed);
    // The verified package once the whole archive has been fed.
    [[nodiscard]] Result<SkillPackage> finish();

private:
    class State;
    std::unique_ptr<State> state_;
};

} // namespace ostrel
