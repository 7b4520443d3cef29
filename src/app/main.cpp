// Entry point: one application object for the life of the process, on the production site.
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "app/LaunchArguments.h"
#include "app/OstrelApp.h"
#include "app/Preferences.h"
#include "app/RendererChoice.h"
#include "base/Settings.h"
#include "resources/BundledResources.h"
#include "site/Site.h"
#include "webkit/MainLoopScheduler.h"
#include "webkit/WebContext.h"

// Checks the arguments, picks the renderer, then wires the application to Preferences through
// callbacks, so that OstrelApp is handed functions rather than the preferences object.
int main(int argc, char** argv) {
    using namespace ostrel;
    // The program name is skipped. A problem ends the process before any setting is read or the
    // display is touched.
    if (auto problem = LaunchArguments::problem(std::vector<std::string_view>(argv + 1, argv + argc))) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return LaunchArguments::usageStatus;
    }
    const Settings& settings = Settings::current();
    OstrelApp::Options options;
    // Must come before the application runs, because it may set GSK_RENDERER, which GTK reads when
    // it creates a window's renderer.
    options.leanStyle = RendererChoice::apply().lean;
    options.applicationId = settings.appId;
    options.scheduler = std::make_shared<MainLoopScheduler>();
    options.openExternally = [](const Url& url) {
        // Launched without a callback or error, so a failure goes unreported.
        g_app_info_launch_default_for_uri_async(url.str().c_str(), nullptr, nullptr, nullptr, nullptr);
    };
    // These callbacks read the preferences when called, not now, so later assignments are seen.
    options.startPage = [] { return Preferences::shared().startPage(); };
    options.sidebar = [] { return Preferences::shared().sidebar(); };
    options.storeSidebar = [](bool shown) { Preferences::shared().setSidebar(shown); };
    options.density = [] { return Preferences::shared().density(); };
    options.theme = [] { return Preferences::shared().theme(); };
    // setTheme also applies the appearance and notifies the listeners registered through
    // observePreferences.
    options.storeTheme = [](const std::string& theme) { Preferences::shared().setTheme(theme); };
    options.observePreferences = [](std::function<void()> listener) {
        return Preferences::observeDesktopPreferences(std::move(listener));
    };
    options.applyAppearance = [] { Preferences::shared().applyAppearance(); };
    options.resources = std::make_shared<BundledResources>();
    options.skillCheck = OstrelApp::Options::SkillCheck{
        .calls = SkillUpdateCheck::Calls::real(),
        .notices = [] { return Preferences::shared().skillNotices(); },
        .checkedAt = []() -> std::optional<SkillUpdateCheck::Clock::time_point> {
            // With nothing stored the answer is none, not the epoch.
            if (const auto seconds = Preferences::shared().skillsCheckedAt())
                return SkillUpdateCheck::Clock::time_point(std::chrono::seconds(*seconds));
            return std::nullopt;
        },
        .storeCheckedAt =
            [](SkillUpdateCheck::Clock::time_point at) {
                // Stored as whole seconds: 90.9 s after the epoch is kept as 90 and read back as
                // 90.
                Preferences::shared().setSkillsCheckedAt(
                    std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count());
            },
        .now = {},
    };
    OstrelApp app(Site::online(), std::make_shared<WebContext>(settings), std::move(options));
    return app.run(argc, argv);
}
