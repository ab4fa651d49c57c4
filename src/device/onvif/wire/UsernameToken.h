#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// WS-Security UsernameToken with PasswordDigest, as the agent signs with it
// and the camera checks it, and the xs:dateTime of its Created element.
namespace qzr::onvif::wire {

using SystemClock = std::chrono::system_clock;

inline constexpr std::string_view kPasswordDigestType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#"
    "PasswordDigest";
inline constexpr std::string_view kBase64BinaryType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#"
    "Base64Binary";

std::string Base64(std::string_view bytes);
// Nothing for text that is not Base64 or longer than a token's nonce may be.
std::optional<std::string> FromBase64(std::string_view text);

// Base64(SHA-1(nonce + created + password)), nonce as raw bytes.
std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password);

// xs:dateTime in UTC ("2024-01-31T12:00:00Z", fractions and a numeric zone
// taken), and back in whole seconds.
std::optional<SystemClock::time_point> ParseDateTime(std::string_view text);
std::string FormatDateTime(SystemClock::time_point when);

} // namespace qzr::onvif::wire
