#include "device/onvif/WsSecurity.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <ctime>

#include "device/onvif/Soap.h"

namespace qzr::device::onvif {
namespace {

constexpr const char* kDigestType = "http://docs.oasis-open.org/wss/2004/01/"
                                    "oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr const char* kBase64Type = "http://docs.oasis-open.org/wss/2004/01/"
                                    "oasis-200401-wss-soap-message-security-1.0#Base64Binary";
constexpr size_t kNonceSize = 16;

} // namespace

std::string Base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password) {
  const std::string joined = std::string(nonce) + std::string(created) + std::string(password);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(joined.data(), joined.size(), digest.data(), &size, EVP_sha1(), nullptr);
  return Base64(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

std::string FormatUtc(SystemClock::time_point when) {
  const std::time_t seconds = SystemClock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text.data(), size);
}

void AddUsernameToken(pugi::xml_node header, std::string_view user, std::string_view password,
                      SystemClock::time_point created) {
  std::string nonce(kNonceSize, '\0');
  randombytes_buf(nonce.data(), nonce.size());
  const std::string createdText = FormatUtc(created);
  pugi::xml_node security = Add(header, "wsse:Security");
  security.append_attribute("s:mustUnderstand") = "1";
  pugi::xml_node token = Add(security, "wsse:UsernameToken");
  Add(token, "wsse:Username", user);
  Add(token, "wsse:Password", PasswordDigest(nonce, createdText, password))
      .append_attribute("Type") = kDigestType;
  Add(token, "wsse:Nonce", Base64(nonce)).append_attribute("EncodingType") = kBase64Type;
  Add(token, "wsu:Created", createdText);
}

} // namespace qzr::device::onvif
