/*
 * Computes HTTP Digest values with OpenSSL: HexDigest hashes, DigestHashOf and IsSessionAlgorithm
 * read the algorithm parameter, and DigestResponse chains them into H(A1), H(A2) and the response.
 */
#include "device/onvif/wire/Digest.h"

#include <openssl/evp.h>

#include <algorithm>

#include "text/Hex.h"

namespace qzr::onvif::wire {

std::string HexDigest(std::string_view hash, std::string_view data) {
  // Any name other than "SHA256" or "SHA1" falls back to MD5.
  const EVP_MD* md = hash == "SHA256" ? EVP_sha256() : hash == "SHA1" ? EVP_sha1() : EVP_md5();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // An OpenSSL failure yields an empty string rather than a partial hash.
  if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) {
    return {};
  }
  return text::LowerHex(std::span<const uint8_t>(out, size));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Only ASCII A to Z are folded; other bytes compare as they are.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view DigestHashOf(std::string_view algorithm) {
  return EqualsIgnoringCase(algorithm, "SHA-256") || EqualsIgnoringCase(algorithm, "SHA-256-sess")
             ? "SHA256"
             : "MD5";
}

bool IsSessionAlgorithm(std::string_view algorithm) {
  constexpr std::string_view kSession = "-sess";
  // The strict size test means "-sess" alone is not a session algorithm.
  return algorithm.size() > kSession.size() &&
         EqualsIgnoringCase(algorithm.substr(algorithm.size() - kSession.size()), kSession);
}

std::string ReadQuotedString(std::string_view text, size_t& at) {
  std::string value;
  // at must point at the opening quote; from there "a\"b" reads as a"b.
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    if (text[at] == '\\' && at + 1 < text.size()) {
      ++at;
    }
    value += text[at];
  }
  ++at;
  return value;
}

std::string DigestResponse(const DigestInput& input) {
  const std::string_view hash = DigestHashOf(input.algorithm);
  std::string a1 = std::string(input.user);
  a1.append(":").append(input.realm).append(":").append(input.password);
  std::string ha1 = HexDigest(hash, a1);
  if (IsSessionAlgorithm(input.algorithm)) {
    // For -sess, H(A1) becomes H(H(A1):nonce:cnonce) with the same hash.
    ha1 = HexDigest(hash, ha1 + ":" + std::string(input.nonce) + ":" + std::string(input.cnonce));
  }
  std::string a2 = std::string(input.method);
  a2.append(":").append(input.uri);
  std::string kd = ha1 + ":" + std::string(input.nonce) + ":";
  if (input.qopAuth) {
    // nc and cnonce enter only with qop=auth, and the qop value written is always auth.
    kd.append(input.nc).append(":").append(input.cnonce).append(":auth:");
  }
  return HexDigest(hash, kd + HexDigest(hash, a2));
}

} // namespace qzr::onvif::wire
