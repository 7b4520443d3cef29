// A failed load as the session sees it: what kind of failure, and the address that failed.
#pragma once

#include <optional>
#include <string_view>

#include "base/Url.h"

namespace ostrel {

struct LoadError {
    enum class Kind {
        // Not shown: the load was cancelled, given to a plug-in, or ended by a policy decision.
        cancelled,
        pluginHandled,
        policyInterrupted,
        // Shown with their own sentences.
        connectionLost,
        offline,
        timedOut,
        other,
    };

    Kind kind = Kind::other;
    std::optional<Url> failingUrl;

    // Maps a GLib error (its domain's quark name and code) from WebKitGTK's network stack to a kind.
    static Kind classify(std::string_view domain, int code);
    // The sentence of the failure cover, or none for the kinds that are not shown.
    static std::optional<std::string_view> message(Kind kind);
};

} // namespace ostrel
