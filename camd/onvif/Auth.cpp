#include "Auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>
#include <vector>

#include "Soap.h"
#include "device/onvif/wire/Digest.h"
#include "text/Hex.h"

namespace qzr::camd::onvif {
namespace {

std::string RandomBytes(size_t size) {
  std::string out(size, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(size));
  return out;
}

bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The auth-params of a Digest header: name=token or name="quoted"; the
// names of quoted values go into quoted.
std::map<std::string, std::string> DigestParams(std::string_view text,
                                                std::set<std::string>& quoted) {
  std::map<std::string, std::string> params;
  size_t i = 0;
  const auto skip = [&](std::string_view chars) {
    while (i < text.size() && chars.find(text[i]) != std::string_view::npos) {
      ++i;
    }
  };
  while (i < text.size() && params.size() < 32) {
    skip(" \t,");
    const size_t nameStart = i;
    while (i < text.size() && text[i] != '=' && text[i] != ',' && text[i] != ' ') {
      ++i;
    }
    std::string name(text.substr(nameStart, i - nameStart));
    for (char& c : name) {
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    skip(" \t");
    if (i >= text.size() || text[i] != '=') {
      break;
    }
    ++i;
    skip(" \t");
    std::string value;
    if (i < text.size() && text[i] == '"') {
      quoted.insert(name);
      value = wire::ReadQuotedString(text, i);
    } else {
      while (i < text.size() && text[i] != ',' && text[i] != ' ') {
        value += text[i++];
      }
    }
    if (!name.empty()) {
      params.emplace(std::move(name), std::move(value));
    }
  }
  return params;
}

} // namespace

void Wipe(std::string& secret) {
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

bool DigestOffered(Schemes schemes) {
  return schemes != Schemes::UsernameTokenOnly;
}

bool UsernameTokenOffered(Schemes schemes) {
  return schemes != Schemes::DigestOnly;
}

Authenticator::Authenticator(std::string realm, DigestOffer offer)
    : realm_(std::move(realm)), offer_(std::move(offer)), secret_(RandomBytes(32)),
      opaque_(text::LowerHex(RandomBytes(8))) {}

Verdict Authenticator::Check(const http::Request& request, pugi::xml_node securityHeader,
                             const Account& account, Schemes schemes, SystemClock::time_point now) {
  const pugi::xml_node token = Child(securityHeader, ns::kSecurity, "UsernameToken");
  // A token with no user name (a client's probe when it was given none)
  // carries no credentials and is no guess.
  if (token && UsernameTokenOffered(schemes) &&
      !TextOf(Child(token, ns::kSecurity, "Username")).empty()) {
    return {CheckUsernameToken(token, account, now, request.source), true};
  }
  const std::string* authorization = request.Header("Authorization");
  if (authorization != nullptr && DigestOffered(schemes) && authorization->size() > 7 &&
      http::EqualsIgnoringCase(authorization->substr(0, 7), "Digest ")) {
    return {CheckDigest(request, std::string_view(*authorization).substr(7), account), false};
  }
  return {};
}

std::vector<std::string> Authenticator::Challenges(bool stale) {
  const std::string nonce = NewNonce();
  std::vector<std::string> out;
  for (const std::string& algorithm : offer_.algorithms) {
    out.push_back("Digest realm=\"" + realm_ + "\", qop=\"" + offer_.qop +
                  "\", algorithm=" + algorithm + ", nonce=\"" + nonce + "\", opaque=\"" + opaque_ +
                  "\"" + (stale ? ", stale=true" : ""));
  }
  return out;
}

// A nonce is the time it was made, random bytes, and a MAC of both under
// this run's secret: the camera keeps no list of the nonces it gave out.
std::string Authenticator::NewNonce() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(SystemClock::now().time_since_epoch())
          .count();
  const std::string stamp = std::to_string(seconds) + "-" + text::LowerHex(RandomBytes(8));
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(stamp.data()), stamp.size(), mac, &size);
  return stamp + "." + text::LowerHex(std::span<const uint8_t>(mac, 16));
}

bool Authenticator::NonceIsOurs(std::string_view nonce, bool& stale) const {
  stale = true;
  const size_t dot = nonce.find('.');
  if (dot == std::string_view::npos || dot > 40) {
    return false;
  }
  int64_t seconds = 0;
  const std::string_view stamp = nonce.substr(0, dot);
  const size_t dash = stamp.find('-');
  if (dash == std::string_view::npos ||
      std::from_chars(stamp.data(), stamp.data() + dash, seconds).ptr != stamp.data() + dash) {
    return false;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(stamp.data()), stamp.size(), mac, &size);
  if (!SameSecret(nonce.substr(dot + 1), text::LowerHex(std::span<const uint8_t>(mac, 16)))) {
    return false;
  }
  const auto age = SystemClock::now() - SystemClock::time_point(std::chrono::seconds(seconds));
  stale = age > kNonceLifetime || age < -std::chrono::minutes(1);
  return !stale;
}

Proof Authenticator::CheckDigest(const http::Request& request, std::string_view header,
                                 const Account& account) {
  std::set<std::string> quoted;
  const auto params = DigestParams(header, quoted);
  const auto get = [&](const char* name) -> std::string {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
  };
  const std::string algorithm = get("algorithm").empty() ? "MD5" : get("algorithm");
  const bool offered = std::any_of(offer_.algorithms.begin(), offer_.algorithms.end(),
                                   [&](const std::string& name) {
                                     return http::EqualsIgnoringCase(name, algorithm);
                                   }) &&
                       !(offer_.md5Refused && http::EqualsIgnoringCase(algorithm, "MD5"));
  // Without qop=auth a nonce has no count: an answer recorded once would
  // be taken again and again while the nonce lives.
  if (!offered || get("qop") != "auth" || get("realm") != realm_ || get("uri") != request.target ||
      (offer_.strictQuoting && (quoted.contains("qop") || quoted.contains("nc")))) {
    return Proof::Refused;
  }
  bool stale = false;
  const std::string nonce = get("nonce");
  if (!NonceIsOurs(nonce, stale)) {
    return stale ? Proof::Stale : Proof::Refused;
  }
  const std::string nc = get("nc");
  uint64_t count = 0;
  if (nc.size() != 8 ||
      std::from_chars(nc.data(), nc.data() + nc.size(), count, 16).ptr != nc.data() + 8) {
    return Proof::Refused;
  }
  const std::string cnonce = get("cnonce");
  const std::string expected =
      wire::DigestResponse({algorithm, account.user, realm_, account.password, request.method,
                            get("uri"), nonce, true, nc, cnonce});
  if (get("username") != account.user || !SameSecret(get("response"), expected)) {
    return Proof::Refused;
  }
  // Each nonce count is taken once.
  auto [entry, fresh] = counts_.try_emplace(nonce, 0);
  if (fresh) {
    countOrder_.push_back(nonce);
    if (countOrder_.size() > kNoncesTracked) {
      counts_.erase(countOrder_.front());
      countOrder_.pop_front();
    }
  }
  if (count <= entry->second) {
    return Proof::Refused;
  }
  entry->second = count;
  return Proof::Accepted;
}

Proof Authenticator::CheckUsernameToken(pugi::xml_node token, const Account& account,
                                        SystemClock::time_point now, const std::string& source) {
  const pugi::xml_node password = Child(token, ns::kSecurity, "Password");
  const std::string user = TextOf(Child(token, ns::kSecurity, "Username"));
  const auto nonce = wire::FromBase64(TextOf(Child(token, ns::kSecurity, "Nonce")));
  const std::string createdText = TextOf(Child(token, ns::kSecurityUtility, "Created"));
  const auto created = wire::ParseDateTime(createdText);
  // Only the digest form: a password in clear is never taken.
  if (!password ||
      std::string_view(password.attribute("Type").value()) != wire::kPasswordDigestType || !nonce ||
      nonce->empty() || !created) {
    return Proof::Refused;
  }
  if (*created > now + kTokenWindow || *created < now - kTokenWindow) {
    return Proof::Refused;
  }
  while (!tokenOrder_.empty() && (tokenOrder_.front().first < now - 2 * kTokenWindow ||
                                  tokenOrder_.size() >= kTokensKept)) {
    tokens_.erase(tokenOrder_.front().second);
    tokenOrder_.pop_front();
  }
  std::pair<std::string, std::string> key{*nonce, createdText};
  const auto seen = tokens_.find(key);
  if (seen != tokens_.end() &&
      (seen->second.source != source || now - seen->second.first > kSameTokenGrace ||
       seen->second.uses >= kSameTokenUses)) {
    return Proof::Refused; // a replay
  }
  const std::string expected = wire::PasswordDigest(*nonce, createdText, account.password);
  if (user != account.user || !SameSecret(TextOf(password), expected)) {
    return Proof::Refused;
  }
  if (seen != tokens_.end()) {
    ++seen->second.uses;
  } else {
    tokenOrder_.emplace_back(now, key);
    tokens_.emplace(std::move(key), Seen{now, source, 1});
  }
  return Proof::Accepted;
}

} // namespace qzr::camd::onvif
