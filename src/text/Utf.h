#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between the 16-bit texts the system works with and UTF-8.
namespace qzr::text {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string FromUtf8(std::string_view text);
// True when the text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// The code point at pos, moving pos past it; nothing for a malformed sequence
// (pos then moves past the bytes that were looked at).
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& pos);

// 0 to 15 for a hexadecimal digit of either case, else -1.
int HexDigitValue(char32_t c);

} // namespace qzr::text
