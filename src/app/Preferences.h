// The user's preferences (theme, page density, start page, sidebar, sidebar width, the notice of newer
// Skill versions and when they were last looked for), kept in a key file in
// the user's configuration folder and written at once on every assignment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

#include "base/Observers.h"

namespace ostrel {

class Preferences {
public:
    // The stored fields, as an observer is told which one was assigned.
    enum class Key { theme, density, startPage, sidebar, paneWidth, skillNotices, skillsCheckedAt };

    using Subscription = ostrel::Subscription;

    // Sets the application's appearance for a theme value; Appearance::apply unless a test replaces it.
    using AppearanceSetter = std::function<void(std::string_view theme)>;

    static constexpr std::string_view themeKey = "appearance";
    static constexpr std::string_view densityKey = "density";
    static constexpr std::string_view startPageKey = "startPage";
    static constexpr std::string_view sidebarKey = "sidebar";
    static constexpr std::string_view paneWidthKey = "vemoPaneWidth";
    static constexpr std::string_view skillNoticesKey = "skillUpdateNotices";
    static constexpr std::string_view skillsCheckedAtKey = "skillUpdatesCheckedAt";
    static constexpr double defaultPaneWidth = 210;

    // The one instance of the process, read from defaultPath() on first use. Main thread only.
    static Preferences& shared();
    // "$XDG_CONFIG_HOME/<application id>/preferences.ini" (XDG_CONFIG_HOME defaults to ~/.config).
    static std::string defaultPath();

    // The preferences stored at `path`, read once now; a missing or unreadable file gives the defaults.
    explicit Preferences(std::string path, AppearanceSetter setAppearance = {});
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;
    ~Preferences();

    // "system", "light", "dark" (any other value behaves as "light").
    const std::string& theme() const { return theme_; }
    // "normal", "compact", or "" for the site's own layout; any other value is passed to the page as is.
    const std::string& density() const { return density_; }
    // The site path new windows open (see Destination::start).
    const std::string& startPage() const { return startPage_; }
    bool sidebar() const { return sidebar_; }
    // The docked sidebar's width, shared by every window.
    double paneWidth() const { return paneWidth_; }
    // Whether the start tells the desktop when installed Skills have newer versions.
    bool skillNotices() const { return skillNotices_; }
    // When the catalogue was last asked about the installed Skills, in seconds since the epoch; none yet.
    std::optional<std::int64_t> skillsCheckedAt() const { return skillsCheckedAt_; }

    // Every assignment tells the observers, stores the value and, for theme and density, applies the
    // appearance and tells every Preferences' desktop listeners, even when the value is unchanged.
    void setTheme(std::string theme);
    void setDensity(std::string density);
    void setStartPage(std::string path);
    void setSidebar(bool shown);
    void setPaneWidth(double width);
    void setSkillNotices(bool shown);
    void setSkillsCheckedAt(std::int64_t seconds);

    // Sets the application's colour scheme from the theme.
    void applyAppearance() const;

    // Observers run synchronously after each assignment, in the order they subscribed.
    [[nodiscard]] Subscription observe(std::function<void(Key)> observer);
    // Listens to every assignment of the theme or the density by any Preferences of the process; every
    // window re-applies both to its page when told.
    [[nodiscard]] static Subscription observeDesktopPreferences(std::function<void()> listener);

private:
    void assigned(Key key);
    void save();
    static void postDesktopPreferences();
    // The desktop listeners: the process's notification centre for theme and density.
    static const Observers<>& desktopListeners();

    std::string path_;
    AppearanceSetter setAppearance_;
    // Holds every group and key of the file, so that writing keeps what other versions stored.
    std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> file_;
    std::string theme_;
    std::string density_;
    std::string startPage_;
    bool sidebar_ = true;
    double paneWidth_ = defaultPaneWidth;
    bool skillNotices_ = true;
    std::optional<std::int64_t> skillsCheckedAt_;
    Observers<Key> observers_;
};

} // namespace ostrel
