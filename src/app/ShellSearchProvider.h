// GNOME Shell's search provider interface (org.gnome.Shell.SearchProvider2) on the application's own
// connection: the Activities search asks it for catalogue results, their titles, and what a click on one
// or on the application's row opens. The decisions are ShellSearch's; this is the D-Bus side of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "catalog/ShellSearch.h"
#include "webkit/GObjectPtr.h"

namespace ostrel {

class ShellSearchProvider {
public:
    struct Actions {
        // A result was chosen: show it in the skill finder of a window (none: a result this process no
        // longer knows, which still brings the application forward).
        std::function<void(const std::optional<ShellSearch::Choice>& choice, std::uint32_t timestamp)>
            activate;
        // The application's row was chosen: the site's search for the words.
        std::function<void(const std::string& text, std::uint32_t timestamp)> launchSearch;
        // Kept from the moment a call arrives until it is answered, so that a process the bus started for
        // a search lives to answer it.
        std::function<void()> hold;
        std::function<void()> release;
    };

    static constexpr const char* interfaceName = "org.gnome.Shell.SearchProvider2";
    // Below the application's own object path.
    static constexpr const char* pathSuffix = "/SearchProvider";

    // Exports the provider at `path` on `connection`; none (with `error` set) when the path is taken.
    static std::unique_ptr<ShellSearchProvider> create(GDBusConnection* connection, const std::string& path,
                                                       const std::string& iconName,
                                                       std::unique_ptr<ShellSearch> search, Actions actions,
                                                       GError** error);
    // Answers a call still waiting with nothing, then leaves the connection.
    ~ShellSearchProvider();
    ShellSearchProvider(const ShellSearchProvider&) = delete;
    ShellSearchProvider& operator=(const ShellSearchProvider&) = delete;

private:
    ShellSearchProvider(GDBusConnection* connection, std::string iconName,
                        std::unique_ptr<ShellSearch> search, Actions actions);
    static void onCall(GDBusConnection* connection, const char* sender, const char* path,
                       const char* interface, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data);
    void call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    // The reply of a search call, holding the application until it is sent.
    ShellSearch::Reply replyTo(GDBusMethodInvocation* invocation);
    GVariant* metas(const std::vector<std::string>& ids) const;

    GObjectPtr<GDBusConnection> connection_;
    std::string iconName_;
    std::unique_ptr<ShellSearch> search_;
    Actions actions_;
    unsigned registration_ = 0;
};

} // namespace ostrel
