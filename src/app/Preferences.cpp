#include "app/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/Appearance.h"
#include "base/Settings.h"
#include "site/Destination.h"

namespace ostrel {
namespace {

constexpr const char* group = "Preferences";

// The stored string, or `fallback` when the key is absent or holds no valid string (bad escapes or bytes
// that are not UTF-8). Keys are the string literals of Preferences, so their data() is terminated.
std::string readString(GKeyFile* file, std::string_view key, std::string_view fallback) {
    g_autofree gchar* value = g_key_file_get_string(file, group, key.data(), nullptr);
    return value != nullptr ? std::string(value) : std::string(fallback);
}

} // namespace

Preferences& Preferences::shared() {
    static Preferences preferences(defaultPath());
    return preferences;
}

std::string Preferences::defaultPath() {
    // Read the variable each time rather than GLib's cached answer, so that a changed XDG_CONFIG_HOME
    // counts; a relative value is ignored as the XDG rules say.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    g_autofree gchar* base = configHome != nullptr && configHome[0] == '/'
                                 ? g_strdup(configHome)
                                 : g_build_filename(g_get_home_dir(), ".config", nullptr);
    g_autofree gchar* path =
        g_build_filename(base, Settings::current().appId.c_str(), "preferences.ini", nullptr);
    return path;
}

Preferences::Preferences(std::string path, AppearanceSetter setAppearance)
    : path_(std::move(path)),
      setAppearance_(setAppearance ? std::move(setAppearance) : AppearanceSetter(Appearance::apply)),
      file_(g_key_file_new(), g_key_file_unref) {
    if (!g_key_file_load_from_file(
            file_.get(), path_.c_str(),
            static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr)) {
        // A missing or unreadable file means nothing is stored; start from an empty one.
        file_.reset(g_key_file_new());
    }
    theme_ = readString(file_.get(), themeKey, "system");
    density_ = readString(file_.get(), densityKey, "normal");
    startPage_ = readString(file_.get(), startPageKey, Destination::discover.path);

    GError* error = nullptr;
    gboolean sidebar = g_key_file_get_boolean(file_.get(), group, sidebarKey.data(), &error);
    // Anything but a stored Boolean leaves the sidebar shown.
    sidebar_ = error != nullptr || sidebar;
    g_clear_error(&error);

    double width = g_key_file_get_double(file_.get(), group, paneWidthKey.data(), &error);
    paneWidth_ = error == nullptr && std::isfinite(width) ? width : defaultPaneWidth;
    g_clear_error(&error);

    gboolean notices = g_key_file_get_boolean(file_.get(), group, skillNoticesKey.data(), &error);
    skillNotices_ = error != nullptr || notices;
    g_clear_error(&error);

    gint64 checked = g_key_file_get_int64(file_.get(), group, skillsCheckedAtKey.data(), &error);
    if (error == nullptr)
        skillsCheckedAt_ = checked;
    g_clear_error(&error);
}

Preferences::~Preferences() = default;

void Preferences::setTheme(std::string theme) {
    theme_ = std::move(theme);
    assigned(Key::theme);
    g_key_file_set_string(file_.get(), group, themeKey.data(), theme_.c_str());
    save();
    applyAppearance();
    postDesktopPreferences();
}

void Preferences::setDensity(std::string density) {
    density_ = std::move(density);
    assigned(Key::density);
    g_key_file_set_string(file_.get(), group, densityKey.data(), density_.c_str());
    save();
    applyAppearance();
    postDesktopPreferences();
}

void Preferences::setStartPage(std::string path) {
    startPage_ = std::move(path);
    assigned(Key::startPage);
    g_key_file_set_string(file_.get(), group, startPageKey.data(), startPage_.c_str());
    save();
}

void Preferences::setSidebar(bool shown) {
    sidebar_ = shown;
    assigned(Key::sidebar);
    g_key_file_set_boolean(file_.get(), group, sidebarKey.data(), shown);
    save();
}

void Preferences::setPaneWidth(double width) {
    paneWidth_ = width;
    assigned(Key::paneWidth);
    g_key_file_set_double(file_.get(), group, paneWidthKey.data(), width);
    save();
}

void Preferences::setSkillNotices(bool shown) {
    skillNotices_ = shown;
    assigned(Key::skillNotices);
    g_key_file_set_boolean(file_.get(), group, skillNoticesKey.data(), shown);
    save();
}

void Preferences::setSkillsCheckedAt(std::int64_t seconds) {
    skillsCheckedAt_ = seconds;
    assigned(Key::skillsCheckedAt);
    g_key_file_set_int64(file_.get(), group, skillsCheckedAtKey.data(), seconds);
    save();
}

void Preferences::applyAppearance() const {
    setAppearance_(theme_);
}

Preferences::Subscription Preferences::observe(std::function<void(Key)> observer) {
    return observers_.subscribe(std::move(observer));
}

Preferences::Subscription Preferences::observeDesktopPreferences(std::function<void()> listener) {
    return desktopListeners().subscribe(std::move(listener));
}

void Preferences::assigned(Key key) {
    observers_.notify(key);
}

void Preferences::postDesktopPreferences() {
    desktopListeners().notify();
}

// Writes the whole file to a temporary file beside it and renames that over it, so that a crash or a full
// disk leaves the previous preferences intact. A failed write keeps the value for this run only: there
// is no one to tell, and the next assignment tries again.
void Preferences::save() {
    gsize length = 0;
    g_autofree gchar* data = g_key_file_to_data(file_.get(), &length, nullptr);
    g_autofree gchar* folder = g_path_get_dirname(path_.c_str());
    if (g_mkdir_with_parents(folder, 0700) != 0) {
        return;
    }
    g_file_set_contents_full(path_.c_str(), data, static_cast<gssize>(length), G_FILE_SET_CONTENTS_CONSISTENT,
                             0600, nullptr);
}

const Observers<>& Preferences::desktopListeners() {
    static const Observers<> listeners;
    return listeners;
}

} // namespace ostrel
