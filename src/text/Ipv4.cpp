#include "text/Ipv4.h"

namespace qzr::text {

std::optional<uint32_t> ParseDottedIpv4(std::string_view text) {
  uint32_t address = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    const size_t end = part < 3 ? text.find('.', pos) : text.size();
    if (end == std::string_view::npos || end == pos || end - pos > 3 ||
        (end - pos > 1 && text[pos] == '0')) {
      return std::nullopt;
    }
    uint32_t value = 0;
    for (size_t i = pos; i < end; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        return std::nullopt;
      }
      value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (value > 255) {
      return std::nullopt;
    }
    address = address << 8 | value;
    pos = end + 1;
  }
  return address;
}

bool IsDottedIpv4(std::string_view text) {
  return ParseDottedIpv4(text).has_value();
}

} // namespace qzr::text
