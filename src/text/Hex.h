#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qzr::text {

// Bytes as lower-case hexadecimal digits, two a byte.
std::string LowerHex(std::span<const uint8_t> bytes);
std::string LowerHex(std::string_view bytes);

} // namespace qzr::text
