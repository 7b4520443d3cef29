/*
 * Finds the session a menu tag acts on and leaves the work to the action table's entry.
 */
#include "session/MenuCommand.h"

namespace ostrel {

void MenuCommand::dispatch(int tag, const Host& host) {
    // Handled before a session is sought, because `perform` does nothing for this tag.
    if (tag == MenuCommand::tag(Command::newWindow)) {
        host.openWindow();
        return;
    }
    auto session = host.active();
    if (!session) {
        session = host.openWindow();
    }
    if (!session) {
        return;
    }
    perform(tag, *session, host.compact(*session));
}

void MenuCommand::perform(int tag, Workspace& session, bool compact) {
    // A tag without an entry, or an entry without a function, is ignored.
    if (const Action* action = Action::tagged(tag); action != nullptr && action->perform) {
        action->perform(session, compact);
    }
}

bool MenuCommand::enabled(int tag, const Workspace* active) {
    const Action* action = Action::tagged(tag);
    if (action == nullptr) {
        return false;
    }
    // The application's own commands need no window.
    if (action->application()) {
        return true;
    }
    // An action without a test of its own is enabled whenever there is an active session.
    return active != nullptr && (!action->enabled || action->enabled(*active));
}

} // namespace ostrel
