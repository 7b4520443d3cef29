// A way out of pages that open dialog after dialog: from the third dialog of one page within ten seconds
// the user is offered to block the page's dialogs, which then answer dismissed until the next navigation.
#pragma once

#include <chrono>
#include <deque>

namespace ostrel {

class DialogFloodGuard {
public:
    static constexpr std::chrono::milliseconds span{10000};
    static constexpr std::size_t offerFrom = 3;

    enum class Verdict { show, showWithBlock, dismiss };

    // A dialog of the current page asks to be shown at `now` (any steady clock).
    Verdict next(std::chrono::milliseconds now);
    // The user chose to block the current page's dialogs.
    void block() { blocked_ = true; }
    // A new document was committed: its dialogs start afresh.
    void newPage();

private:
    // The times of the last dialogs shown, at most offerFrom - 1 of them.
    std::deque<std::chrono::milliseconds> recent_;
    bool blocked_ = false;
};

} // namespace ostrel
