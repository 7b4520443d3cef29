// One file read by name inside a folder descriptor, never through a link and never blocking on a pipe.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel {

struct RegularFile {
    enum class State {
        read,       // `content` holds the whole file
        notRegular, // a link, folder, pipe or device stands at the name
        tooLarge,   // more than the limit
        unreadable, // missing, or the system refused
    };
    State state = State::unreadable;
    std::string content = {};

    // The whole of `name` inside the folder `folder` when it is a regular file of at most `limit` bytes.
    static RegularFile read(int folder, const std::string& name, std::size_t limit);
};

} // namespace ostrel
