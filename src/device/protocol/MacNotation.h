#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/protocol/Message.h"

// The notations of a MAC address, in one place.
namespace qzr::protocol {

// The device agent's: six decimal numbers joined by "." (2.81.90.0.0.7).
std::string AgentNotation(const Mac& mac);
std::optional<Mac> ParseAgentNotation(std::string_view text);

// Settings files and options: hexadecimal pairs joined by ":"
// (02:51:5A:00:00:07), read in either case.
std::string ColonNotation(const Mac& mac);
std::optional<Mac> ParseColonNotation(std::string_view text);

// The camera list's: upper-case hexadecimal pairs joined by spaces
// (02 51 5A 00 00 07).
std::string DisplayNotation(const Mac& mac);

} // namespace qzr::protocol
