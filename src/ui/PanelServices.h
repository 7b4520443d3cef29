// What a window's panel cards read and change beyond their session: the shared preferences, the shared
// download list, the network session's caches and the skill finder's view.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "base/Subscription.h"

namespace ostrel {

class Transfers;
class Workspace;

struct PanelServices {
    std::function<std::string()> theme;
    std::function<std::string()> density;
    std::function<std::string()> startPage;
    // Each writes the stored preference at once.
    std::function<void(std::string)> setTheme;
    std::function<void(std::string)> setDensity;
    std::function<void(std::string)> setStartPage;
    // Whether the start tells the desktop about newer versions of installed Skills; writes at once.
    std::function<bool()> skillNotices;
    std::function<void(bool)> setSkillNotices;
    // Calls back after an assignment of any preference.
    std::function<Subscription(std::function<void()>)> observePreferences;
    // Unowned: the process's shared download list, which outlives every window. Without one the downloads
    // panel lists nothing.
    Transfers* transfers = nullptr;
    // Removes the memory and disk caches of the one network session, then calls `done` on the main thread.
    std::function<void(std::function<void()> done)> clearCaches;
    // The skills panel's body for the window's session; the card shows an empty body without it.
    std::function<GtkWidget*(const std::shared_ptr<Workspace>&)> skillsBody;
};

} // namespace ostrel
