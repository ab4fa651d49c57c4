#pragma once

#include <string>
#include <string_view>

// Conversions between the 16-bit texts the system works with and UTF-8.
namespace qzr::text {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);

} // namespace qzr::text
