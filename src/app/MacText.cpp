#include "app/MacText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "device/protocol/MacNotation.h"
#include "text/Utf.h"

namespace qzr::app {
namespace {

// The first six pieces of text split at every separator; missing ones are
// empty.
std::array<std::u16string_view, 6> SixPieces(std::u16string_view text, char16_t separator) {
  std::array<std::u16string_view, 6> pieces{};
  size_t start = 0;
  for (size_t i = 0; i < pieces.size() && start <= text.size(); ++i) {
    const size_t end = text.find(separator, start);
    pieces[i] =
        text.substr(start, end == std::u16string_view::npos ? text.size() - start : end - start);
    if (end == std::u16string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return pieces;
}

// A piece read as a decimal whole number: its leading digits.
uint64_t DecimalValue(std::u16string_view piece) {
  uint64_t value = 0;
  for (const char16_t c : piece) {
    if (c < u'0' || c > u'9' || value > (uint64_t{1} << 40)) {
      break;
    }
    value = value * 10 + (c - u'0');
  }
  return value;
}

// "&H" + piece as a hexadecimal literal: up to four digits are a signed 16-bit
// value, five to eight a signed 32-bit one.
int64_t HexLiteralValue(std::u16string_view piece) {
  uint32_t value = 0;
  size_t digits = 0;
  while (digits < piece.size() && digits < 8 && text::HexDigitValue(piece[digits]) >= 0) {
    value = (value << 4) | static_cast<uint32_t>(text::HexDigitValue(piece[digits]));
    ++digits;
  }
  if (digits <= 4) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
  }
  return static_cast<int32_t>(value);
}

// Six group texts joined by separator.
template <typename Group>
std::u16string Joined(const std::array<int64_t, 6>& values, char16_t separator, Group group) {
  std::u16string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      out += separator;
    }
    out += text::FromUtf8(group(values[i]));
  }
  return out;
}

// The six values as a MAC address, when every one is a byte.
std::optional<protocol::Mac> AsMac(const std::array<int64_t, 6>& values) {
  protocol::Mac mac{};
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] < 0 || values[i] > 255) {
      return std::nullopt;
    }
    mac[i] = static_cast<uint8_t>(values[i]);
  }
  return mac;
}

} // namespace

std::u16string FormatMacHex(std::u16string_view mac) {
  // A well-formed address is the MAC notation module's; anything else is
  // read piece by piece.
  if (const auto parsed = protocol::ParseAgentNotation(text::ToUtf8(mac))) {
    return text::FromUtf8(protocol::DisplayNotation(*parsed));
  }
  std::array<int64_t, 6> values{};
  const auto pieces = SixPieces(mac, u'.');
  for (size_t i = 0; i < pieces.size(); ++i) {
    values[i] = static_cast<int64_t>(DecimalValue(pieces[i]));
  }
  // Upper-case hexadecimal, a single digit with a "0" in front; a value of
  // 256 or more keeps all its digits.
  return Joined(values, u' ', [](int64_t value) {
    char group[24];
    std::snprintf(group, sizeof group, "%02llX", static_cast<unsigned long long>(value));
    return std::string(group);
  });
}

std::u16string ParseMacHex(std::u16string_view mac) {
  std::array<int64_t, 6> values{};
  const auto pieces = SixPieces(mac, u' ');
  for (size_t i = 0; i < pieces.size(); ++i) {
    values[i] = HexLiteralValue(pieces[i]);
  }
  if (const auto bytes = AsMac(values)) {
    return text::FromUtf8(protocol::AgentNotation(*bytes));
  }
  return Joined(values, u'.', [](int64_t value) { return std::to_string(value); });
}

std::u16string CameraLine(std::u16string_view mac, std::u16string_view address) {
  if (mac.empty()) {
    return u"Camera at " + std::u16string(address);
  }
  std::u16string unbroken(mac);
  std::replace(unbroken.begin(), unbroken.end(), u' ', u'\u00A0');
  return u"Camera " + unbroken;
}

} // namespace qzr::app
