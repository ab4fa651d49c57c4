/*
 * Adds a WS-Security UsernameToken with a password digest to a SOAP header, using a fresh random
 * nonce and the given creation time.
 */
#include "device/onvif/WsSecurity.h"

#include <sodium.h>

#include <string>

#include "device/onvif/Soap.h"

namespace qzr::device::onvif {
namespace {

constexpr size_t kNonceSize = 16;

} // namespace

void AddUsernameToken(pugi::xml_node header, std::string_view user, std::string_view password,
                      SystemClock::time_point created) {
  std::string nonce(kNonceSize, '\0');
  // The raw 16 bytes enter the digest; only the Nonce element carries them Base64-encoded.
  randombytes_buf(nonce.data(), nonce.size());
  // The same text is hashed and sent as Created, so the two always match.
  const std::string createdText = wire::FormatDateTime(created);
  pugi::xml_node security = Add(header, "wsse:Security");
  security.append_attribute("s:mustUnderstand") = "1";
  pugi::xml_node token = Add(security, "wsse:UsernameToken");
  Add(token, "wsse:Username", user);
  Add(token, "wsse:Password", wire::PasswordDigest(nonce, createdText, password))
      .append_attribute("Type") = std::string(wire::kPasswordDigestType).c_str();
  Add(token, "wsse:Nonce", wire::Base64(nonce)).append_attribute("EncodingType") =
      std::string(wire::kBase64BinaryType).c_str();
  Add(token, "wsu:Created", createdText);
}

} // namespace qzr::device::onvif
