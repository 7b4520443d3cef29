#include "session/MenuCommand.h"

namespace ostrel {

std::optional<MenuCommand::Command> MenuCommand::command(int number) {
    if (number < tag(Command::newWindow) || number > tag(Command::skills)) {
        return std::nullopt;
    }
    return static_cast<Command>(number);
}

std::optional<Destination> MenuCommand::destination(int tag) {
    int index = tag - firstDestinationTag;
    if (index < 0 || index >= static_cast<int>(Destination::all.size())) {
        return std::nullopt;
    }
    return Destination::all[static_cast<std::size_t>(index)];
}

void MenuCommand::dispatch(int tag, const Host& host) {
    if (command(tag) == Command::newWindow) {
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
    if (auto target = destination(tag)) {
        session.go(std::string(target->path));
        return;
    }
    auto which = command(tag);
    if (!which) {
        return;
    }
    switch (*which) {
    case Command::newWindow:
        break;
    case Command::settings:
        session.show(Panel::settings);
        break;
    case Command::toggleSidebar:
        session.toggleSidebar(compact);
        break;
    case Command::palette:
        session.show(Panel::palette);
        break;
    case Command::back:
        session.show(std::nullopt);
        session.goBack();
        break;
    case Command::forward:
        session.show(std::nullopt);
        session.goForward();
        break;
    case Command::reload:
        session.reload();
        break;
    case Command::zoomIn:
        session.zoomIn();
        break;
    case Command::zoomOut:
        session.zoomOut();
        break;
    case Command::actualSize:
        session.actualSize();
        break;
    case Command::downloads:
        session.show(Panel::downloads);
        break;
    case Command::publish:
        session.show(Panel::publish);
        break;
    case Command::share:
        session.share();
        break;
    case Command::copyLink:
        session.copyLink();
        break;
    case Command::find:
        session.beginFind();
        break;
    case Command::findNext:
        session.find(false);
        break;
    case Command::findPrevious:
        session.find(true);
        break;
    case Command::skills:
        session.openSkillFinder();
        break;
    }
}

bool MenuCommand::enabled(int tag, const Workspace* active) {
    auto which = command(tag);
    if (which == Command::newWindow || which == Command::settings) {
        return true;
    }
    if (active == nullptr) {
        return false;
    }
    if (!which) {
        return destination(tag).has_value();
    }
    switch (*which) {
    case Command::back:
        return active->canGoBack();
    case Command::forward:
        return active->canGoForward();
    case Command::zoomIn:
        return active->canZoomIn();
    case Command::zoomOut:
        return active->canZoomOut();
    case Command::share:
    case Command::copyLink:
        return active->hasPublicLink();
    case Command::findNext:
    case Command::findPrevious:
        return active->canFindNext();
    default:
        return true;
    }
}

} // namespace ostrel
