// The adapter user script: Desktop.js called with the site origin, the style text and the two
// preferences, followed by the site-only scripts guarded by the document's origin.
#pragma once

#include <optional>
#include <string>

#include "session/ResourceReader.h"

namespace ostrel {

class AdapterScript {
public:
    struct Inputs {
        std::string origin = {}; // the site origin as the page's location.origin spells it
        std::string density = {};
        std::string theme = {};
    };

    // The source, or none when a required resource is missing or a text cannot be encoded as JSON (the
    // previously installed script then stays).
    static std::optional<std::string> assemble(const ResourceReader& resources, const Inputs& inputs);
};

} // namespace ostrel
