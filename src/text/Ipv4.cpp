#include "text/Ipv4.h"

#include <charconv>

namespace qzr::text {

bool IsDottedIpv4(std::string_view text) {
  int parts = 0;
  size_t pos = 0;
  while (parts < 4) {
    const size_t end = parts < 3 ? text.find('.', pos) : text.size();
    if (end == std::string_view::npos || end == pos || end - pos > 3) {
      return false;
    }
    int value = 0;
    const auto [ptr, status] = std::from_chars(text.data() + pos, text.data() + end, value);
    if (status != std::errc() || ptr != text.data() + end || value > 255) {
      return false;
    }
    ++parts;
    pos = end + 1;
  }
  return true;
}

} // namespace qzr::text
