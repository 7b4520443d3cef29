// A test suite that runs against one community demo, started before anything reads the process's settings,
// with the process's data, cache, configuration and home folders inside the suite's own temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "Demo.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "support/MainLoop.h"
#include "support/NetworkProcess.h"
#include "webkit/MainLoopScheduler.h"

namespace ostrel::test {

class DemoSuite : public ::testing::Test {
protected:
    // `folderTemplate` names the temporary folder, ending in XXXXXX.
    static void startDemo(const char* folderTemplate) {
        g_autofree char* made = g_dir_make_tmp(folderTemplate, nullptr);
        ASSERT_NE(made, nullptr);
        folder() = made;
        auto started = testsite::Demo::start(folder() / "demo");
        ASSERT_TRUE(started) << started.error().description();
        demo() = std::move(*started);
        setenv("OSTREL_SETTINGS", demo()->settingsPath().c_str(), 1);
        setenv("XDG_DATA_HOME", (folder() / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder() / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
        setenv("HOME", (folder() / "home").c_str(), 1);
        ASSERT_EQ(Settings::current().siteOrigin, demo()->origin());
    }

    // The folder goes once the engine's network process, which outlives the suite, has ended too.
    static void stopDemo() {
        demo().reset();
        removeAfterNetworkProcesses(folder());
    }

    // What a window on the demo needs and nothing that reaches outside the test: links for the browser go
    // nowhere and the sidebar and density are fixed rather than read from the user's preferences.
    static OstrelApp::Options windowOptions(const std::string& applicationId) {
        OstrelApp::Options options;
        options.applicationId = applicationId;
        options.scheduler = std::make_shared<MainLoopScheduler>();
        options.openExternally = [](const Url&) {};
        options.startPage = [] { return std::string("/community/discover"); };
        options.sidebar = [] { return true; };
        options.storeSidebar = [](bool) {};
        options.density = [] { return std::string("normal"); };
        return options;
    }

    // Closes every window of `app` and waits until the registry is empty.
    static void closeWindows(OstrelApp& app) {
        const auto sessions = app.sessions(); // a copy: closing changes the registry
        for (const auto& [number, open] : sessions) {
            app.closeWindow(number);
        }
        test::iterateUntil([&] { return app.sessions().empty(); }, test::limits::engine);
    }

    static std::filesystem::path& folder() {
        static std::filesystem::path path;
        return path;
    }
    static std::unique_ptr<testsite::Demo>& demo() {
        static std::unique_ptr<testsite::Demo> running;
        return running;
    }
};

} // namespace ostrel::test
