/*
 * Converts a six-byte MAC between its text forms: decimal numbers joined by dots, and two-digit
 * hexadecimal pairs joined by a colon or a space. The writers build the text one byte at a time.
 * The two parsers return nothing when the text strays from the exact layout, so a parsed result
 * always has all six bytes set.
 */
#include "device/protocol/MacNotation.h"

#include <charconv>

namespace qzr::protocol {
namespace {

// Each byte becomes two upper-case digits, high nibble first, so 0x5A gives "5A". The separator
// goes only between pairs, which makes six bytes 17 characters long.
std::string HexPairs(const Mac& mac, char separator) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < mac.size(); ++i) {
    if (i > 0) {
      text += separator;
    }
    text += kDigits[mac[i] >> 4];
    text += kDigits[mac[i] & 0xF];
  }
  return text;
}

} // namespace

std::string AgentNotation(const Mac& mac) {
  std::string text;
  for (size_t i = 0; i < mac.size(); ++i) {
    // std::to_string writes no leading zeros, so bytes 2, 81 and 90 become "2.81.90".
    text += (i > 0 ? "." : "") + std::to_string(mac[i]);
  }
  return text;
}

std::optional<Mac> ParseAgentNotation(std::string_view text) {
  Mac mac{};
  size_t pos = 0;
  for (size_t i = 0; i < mac.size(); ++i) {
    // Only the first five numbers end at a dot. The sixth runs to the end of the text, so trailing
    // text such as "7x" fails the check below rather than being ignored.
    const size_t end = i + 1 < mac.size() ? text.find('.', pos) : text.size();
    unsigned value = 0;
    // Rejects a missing dot, an empty number (two dots in a row), any character from_chars leaves
    // unconsumed, and values over 255: "256" parses to 256 and fails here.
    if (end == std::string_view::npos || end == pos ||
        std::from_chars(text.data() + pos, text.data() + end, value).ptr != text.data() + end ||
        value > 255) {
      return std::nullopt;
    }
    mac[i] = static_cast<uint8_t>(value);
    // Steps past the dot. After the sixth number, pos lies beyond the text but is no longer read.
    pos = end + 1;
  }
  return mac;
}

std::string ColonNotation(const Mac& mac) {
  return HexPairs(mac, ':');
}

std::optional<Mac> ParseColonNotation(std::string_view text) {
  Mac mac{};
  // Six pairs and five colons make exactly 17 characters. Any other length fails here, including
  // one with a trailing separator.
  if (text.size() != mac.size() * 3 - 1) {
    return std::nullopt;
  }
  for (size_t i = 0; i < mac.size(); ++i) {
    unsigned value = 0;
    const char* begin = text.data() + i * 3;
    // With base 16, from_chars accepts either case. Each pair must use both of its characters, and
    // every gap except the one after the last pair must hold a colon.
    if (std::from_chars(begin, begin + 2, value, 16).ptr != begin + 2 ||
        (i + 1 < mac.size() && text[i * 3 + 2] != ':')) {
      return std::nullopt;
    }
    mac[i] = static_cast<uint8_t>(value);
  }
  return mac;
}

std::string DisplayNotation(const Mac& mac) {
  return HexPairs(mac, ' ');
}

} // namespace qzr::protocol
