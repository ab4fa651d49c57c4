#pragma once

#include <pugixml.hpp>

#include <chrono>
#include <string>
#include <string_view>

// WS-Security UsernameToken with PasswordDigest, the ONVIF camera's login
// when it does not ask for HTTP Digest.
namespace qzr::device::onvif {

using SystemClock = std::chrono::system_clock;

std::string Base64(std::string_view bytes);

// Base64(SHA-1(nonce + created + password)), nonce as raw bytes.
std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password);

// xs:dateTime in UTC, whole seconds: "2026-12-13T11:30:00Z".
std::string FormatUtc(SystemClock::time_point when);

// Adds a wsse:Security header with a fresh token; created is the camera's
// time (the host's corrected by the offset learnt from the camera).
void AddUsernameToken(pugi::xml_node header, std::string_view user, std::string_view password,
                      SystemClock::time_point created);

} // namespace qzr::device::onvif
