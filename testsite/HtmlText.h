// Text put into the test site's HTML: the characters that would end an element or an attribute.
#pragma once

#include <string>

namespace ostrel::testsite {

std::string escapedHtml(const std::string& text);

} // namespace ostrel::testsite
