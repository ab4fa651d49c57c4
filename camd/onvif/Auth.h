#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "Http.h"
#include "device/onvif/wire/UsernameToken.h"

// The ONVIF face's two ways of proving the account: HTTP Digest (RFC 7616,
// MD5 and SHA-256) and WS-Security UsernameToken with PasswordDigest.
// Both need the password itself on the camera side.
namespace qzr::camd::onvif {

namespace wire = qzr::onvif::wire;
using wire::SystemClock;

enum class Schemes { Both, DigestOnly, UsernameTokenOnly };

bool DigestOffered(Schemes schemes);
bool UsernameTokenOffered(Schemes schemes);

struct Account {
  std::string user;
  std::string password;
};

// The result of checking a request's credentials.
enum class Proof {
  None,     // the request carries no credentials of an offered scheme
  Accepted, // they prove the account
  Stale,    // a Digest nonce from an earlier run or too old: not a guess
  Refused,  // wrong, replayed, out of time or malformed: counts as a guess
};

struct Verdict {
  Proof proof = Proof::None;
  bool usernameToken = false; // the proof came as a UsernameToken
};

// Overwrites a secret's bytes and empties it.
void Wipe(std::string& secret);

// Wipes a secret when the scope ends, however it ends.
class WipedOnExit {
public:
  explicit WipedOnExit(std::string& secret) : secret_(secret) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  ~WipedOnExit() { Wipe(secret_); }

private:
  std::string& secret_;
};

// How a camera challenges for Digest, and what answers it takes: the
// standard form by default, some cameras' variants by quirk. qop=auth is
// always wanted (without it an answer could be replayed while its nonce
// lives).
struct DigestOffer {
  std::vector<std::string> algorithms{"MD5", "SHA-256"}; // challenged, in this order
  bool md5Refused = false;                               // challenged, but not taken
  std::string qop = "auth";                              // as the challenge lists it
  bool strictQuoting = false;                            // a quoted qop or nc value is refused
};

// One camera's authenticator: its own nonces for Digest, and the
// UsernameTokens it has seen, so that no proof is taken twice.
class Authenticator {
public:
  static constexpr std::chrono::minutes kTokenWindow{5};
  static constexpr std::chrono::minutes kNonceLifetime{10};
  static constexpr size_t kTokensKept = 1024;
  static constexpr size_t kNoncesTracked = 64;
  // A client that reuses its nonce signs the requests it makes within one
  // millisecond with the very same token (onvif-util sends five and more
  // so): the same token again from the same address this soon, up to a
  // bound, is taken as such.
  static constexpr std::chrono::seconds kSameTokenGrace{1};
  static constexpr int kSameTokenUses = 16;

  explicit Authenticator(std::string realm, DigestOffer offer = DigestOffer());

  // now is the camera's clock (the host's, moved by its offset).
  Verdict Check(const http::Request& request, pugi::xml_node securityHeader, const Account& account,
                Schemes schemes, SystemClock::time_point now);

  // The WWW-Authenticate values to send with a 401, one an algorithm offered.
  std::vector<std::string> Challenges(bool stale);

private:
  Proof CheckDigest(const http::Request& request, std::string_view header, const Account& account);
  Proof CheckUsernameToken(pugi::xml_node token, const Account& account,
                           SystemClock::time_point now, const std::string& source);
  std::string NewNonce();
  bool NonceIsOurs(std::string_view nonce, bool& stale) const;

  std::string realm_;
  DigestOffer offer_;
  std::string secret_;
  std::string opaque_;
  // Digest: the highest nonce count seen for each nonce in use.
  std::map<std::string, uint64_t> counts_;
  std::deque<std::string> countOrder_;
  // UsernameToken: (nonce, created) pairs seen, dropped once out of the
  // window, oldest first when there are too many.
  struct Seen {
    SystemClock::time_point first;
    std::string source;
    int uses = 0;
  };
  std::map<std::pair<std::string, std::string>, Seen> tokens_;
  std::deque<std::pair<SystemClock::time_point, std::pair<std::string, std::string>>> tokenOrder_;
};

} // namespace qzr::camd::onvif
