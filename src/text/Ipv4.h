#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qzr::text {

// The one reading of a dotted IPv4 address in the program, the agent and the
// camera: four decimal numbers from 0 to 255 joined by ".", without sign,
// space or leading zero (a lone "0" is fine). The address as a number, most
// significant byte first.
std::optional<uint32_t> ParseDottedIpv4(std::string_view text);

bool IsDottedIpv4(std::string_view text);

} // namespace qzr::text
