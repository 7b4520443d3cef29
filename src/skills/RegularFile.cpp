/*
 * Reads one file in a single pass through one descriptor: open relative to the folder, judge type
 * and size, then read up to the size found. Since the checks use the open descriptor, replacing
 * the name afterwards cannot swap what is read.
 */
#include "skills/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Fd.h"

namespace ostrel {

RegularFile RegularFile::read(int folder, const std::string& name, std::size_t limit) {
    const Fd file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return {errno == ELOOP ? State::notRegular : State::unreadable};
    struct stat status {};
    if (fstat(file.get(), &status) != 0)
        return {State::unreadable};
    if (!S_ISREG(status.st_mode))
        return {State::notRegular};
    if (static_cast<std::uint64_t>(status.st_size) > limit)
        return {State::tooLarge};
    RegularFile out{State::read, std::string(static_cast<std::size_t>(status.st_size), '\0')};
    std::size_t done = 0;
    // A short read is not the end, so the loop goes on until the buffer is full. Bytes appended
    // after fstat are left out, which keeps the content within the limit.
    while (done < out.content.size()) {
        const ssize_t got = ::read(file.get(), out.content.data() + done, out.content.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {State::unreadable};
        if (got == 0) { // shortened meanwhile
            out.content.resize(done);
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return out;
}

} // namespace ostrel
