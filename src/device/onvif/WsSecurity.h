#pragma once

#include <pugixml.hpp>

#include <string_view>

#include "device/onvif/wire/UsernameToken.h"

// WS-Security UsernameToken with PasswordDigest, the ONVIF camera's login
// when it does not ask for HTTP Digest.
namespace qzr::device::onvif {

using SystemClock = std::chrono::system_clock;

// Adds a wsse:Security header with a fresh token; created is the camera's
// time (the host's corrected by the offset learnt from the camera).
void AddUsernameToken(pugi::xml_node header, std::string_view user, std::string_view password,
                      SystemClock::time_point created);

} // namespace qzr::device::onvif
