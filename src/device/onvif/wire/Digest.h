#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// HTTP Digest (RFC 7616) as the ONVIF agent answers it and the camera checks
// it: the hashes and the response value, for MD5 and SHA-256, plain or -sess,
// and the quoted-strings of its headers.
namespace qzr::onvif::wire {

// The lower-case hex of a hash of data: hash is "MD5", "SHA256" or "SHA1".
std::string HexDigest(std::string_view hash, std::string_view data);

// The hash a Digest algorithm parameter names: "SHA256" for SHA-256 and
// SHA-256-sess (in any letter case), "MD5" for anything else.
std::string_view DigestHashOf(std::string_view algorithm);
// Whether the algorithm is a session variant ("MD5-sess", "SHA-256-sess").
bool IsSessionAlgorithm(std::string_view algorithm);

// Names and tokens compared as HTTP compares them: ASCII letters without case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The content of the quoted-string whose opening quote is at text[at], a
// backslash escaping the character after it; at is left after the closing
// quote (past the end when there is none).
std::string ReadQuotedString(std::string_view text, size_t& at);

// What the response value is computed from; nc and cnonce count only with
// qop=auth.
struct DigestInput {
  std::string_view algorithm; // as the challenge names it; empty for MD5
  std::string_view user;
  std::string_view realm;
  std::string_view password;
  std::string_view method;
  std::string_view uri; // the request target exactly as sent
  std::string_view nonce;
  bool qopAuth = true;
  std::string_view nc; // eight hexadecimal digits: "00000001"
  std::string_view cnonce;
};

// The response parameter: KD(H(A1), nonce:nc:cnonce:auth:H(A2)) with
// qop=auth, KD(H(A1), nonce:H(A2)) without.
std::string DigestResponse(const DigestInput& input);

} // namespace qzr::onvif::wire
