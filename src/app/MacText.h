#pragma once

#include <string>
#include <string_view>

// The two notations of a MAC address: the device agent's six decimal numbers
// joined by "." (0.13.136.1.2.255) and the list's upper-case hexadecimal
// pairs joined by spaces (00 0D 88 01 02 FF).
namespace qzr::app {

// Agent notation to display notation. Groups beyond the sixth are ignored;
// missing groups and pieces that are not numbers read as 0.
std::u16string FormatMacHex(std::u16string_view mac);

// Display notation to agent notation. Each piece is read like a hexadecimal
// literal: its leading hexadecimal digits (one to four as a signed 16-bit
// value, five to eight as a signed 32-bit value); no leading digit reads as 0.
std::u16string ParseMacHex(std::u16string_view mac);

// The line that names the camera a road works on: "Camera " and its MAC in
// display notation with no-break spaces between the pairs, so that the MAC
// never breaks across lines; "Camera at " and its address while its MAC is
// not known.
std::u16string CameraLine(std::u16string_view mac, std::u16string_view address);

} // namespace qzr::app
