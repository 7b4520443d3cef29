// The page-side resources compiled into the program.
#pragma once

#include "session/ResourceReader.h"

namespace ostrel {

class BundledResources final : public ResourceReader {
public:
    std::optional<std::string> read(std::string_view name) const override;
};

} // namespace ostrel
