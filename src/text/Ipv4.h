#pragma once

#include <string_view>

namespace qzr::text {

// Four decimal numbers from 0 to 255, of one to three digits, joined by ".".
bool IsDottedIpv4(std::string_view text);

} // namespace qzr::text
