// A catalogue resource named as a method for the chat draft: a label and its public link on the site.
#pragma once

#include <string>

namespace ostrel::SkillCatalog {

struct Reference {
    std::string label;
    std::string link; // absolute URL on the site

    friend bool operator==(const Reference&, const Reference&) = default;
};

} // namespace ostrel::SkillCatalog
