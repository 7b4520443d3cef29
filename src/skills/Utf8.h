// UTF-8 helpers for paths and texts that arrive as bytes (archive fields, listings, file contents).
#pragma once

#include <string>
#include <string_view>

namespace ostrel::utf8 {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool valid(std::string_view text);

// Full Unicode lower case (root locale), as used to compare paths ignoring case. Ill-formed input is
// replaced, not an error: callers check `valid` first where it matters.
std::string lowercased(std::string_view text);

} // namespace ostrel::utf8
