#pragma once

#include <string_view>

namespace qzr::text {

// The text without the spaces at either end.
std::u16string_view TrimSpaces(std::u16string_view text);

} // namespace qzr::text
