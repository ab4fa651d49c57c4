#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// HTTP Digest (RFC 7616) as cameras speak it: challenges read with their
// quoting, the strongest usable one chosen (SHA-256 before MD5, a session
// variant of either), and the Authorization header written with qop=auth and
// the nonce count unquoted, as strict cameras want it.
namespace qzr::device::onvif {

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string opaque;
  std::string algorithm; // as the camera wrote it: "MD5", "SHA-256", "MD5-sess"...
  bool qopAuth = false;  // qop offered and "auth" among its values
  bool qopOffered = false;
};

// The Digest challenges of WWW-Authenticate values (one value may hold
// several challenges, of several schemes).
std::vector<DigestChallenge> ParseDigestChallenges(const std::vector<std::string>& values);

// The challenge to answer: SHA-256 before MD5, each plain or -sess; one that
// offers qop only without "auth" (auth-int alone) or names another
// algorithm is not answered. The form without qop only when none is offered.
std::optional<DigestChallenge> BestDigestChallenge(const std::vector<DigestChallenge>& challenges);

// How strong a challenge is: 2 for SHA-256 (plain or -sess), 1 for MD5
// (plain, -sess or unnamed), 0 for one that is not answered.
int DigestStrength(const DigestChallenge& challenge);
// The name of a strength ("SHA-256", "MD5", "" for 0), and the strength a
// name stands for (0 for any other).
std::string DigestStrengthName(int strength);
int DigestStrengthNamed(std::string_view name);

struct DigestRequest {
  std::string user;
  std::string password;
  std::string method;
  std::string uri; // the request target exactly as sent
  std::string cnonce;
  unsigned nonceCount = 1;
};

// The Authorization header's value.
std::string DigestAuthorization(const DigestChallenge& challenge, const DigestRequest& request);

} // namespace qzr::device::onvif
