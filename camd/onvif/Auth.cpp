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

#include "Xml.h"

namespace qzr::camd::onvif {
namespace {

constexpr std::string_view kPasswordDigest =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#"
    "PasswordDigest";

std::string RawDigest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out), size);
}

std::string Hex(std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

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
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
          ++i;
        }
        value += text[i];
      }
      ++i;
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

std::string_view DigestAlgorithmName(std::string_view algorithm) {
  return http::EqualsIgnoringCase(algorithm, "SHA-256") ||
                 http::EqualsIgnoringCase(algorithm, "SHA-256-sess")
             ? "SHA256"
             : "MD5";
}

bool IsSession(std::string_view algorithm) {
  return algorithm.size() > 5 &&
         http::EqualsIgnoringCase(algorithm.substr(algorithm.size() - 5), "-sess");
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

std::string HexDigest(std::string_view algorithm, std::string_view data) {
  const EVP_MD* md = algorithm == "SHA256" ? EVP_sha256()
                     : algorithm == "SHA1" ? EVP_sha1()
                                           : EVP_md5();
  return Hex(RawDigest(md, data));
}

std::string Base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(size));
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > 4096) {
    return std::nullopt;
  }
  std::string out(3 * text.size() / 4, '\0');
  const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  if (size < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) {
    ++padding;
  }
  out.resize(static_cast<size_t>(size) - padding);
  return out;
}

std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password) {
  return Base64(
      RawDigest(EVP_sha1(), std::string(nonce) + std::string(created) + std::string(password)));
}

std::optional<SystemClock::time_point> ParseDateTime(std::string_view text) {
  int fields[6] = {};
  const char separators[] = "--T::";
  size_t at = 0;
  const size_t widths[] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    if (text.size() < at + widths[i]) {
      return std::nullopt;
    }
    const auto [end, error] =
        std::from_chars(text.data() + at, text.data() + at + widths[i], fields[i]);
    if (error != std::errc() || end != text.data() + at + widths[i]) {
      return std::nullopt;
    }
    at += widths[i];
    if (i < 5) {
      if (at >= text.size() || text[at] != separators[i]) {
        return std::nullopt;
      }
      ++at;
    }
  }
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    }
  }
  int offsetMinutes = 0;
  const std::string_view zone = text.substr(at);
  if (zone == "Z") {
    offsetMinutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int hours = 0;
    int minutes = 0;
    if (std::from_chars(zone.data() + 1, zone.data() + 3, hours).ptr != zone.data() + 3 ||
        std::from_chars(zone.data() + 4, zone.data() + 6, minutes).ptr != zone.data() + 6) {
      return std::nullopt;
    }
    offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return std::nullopt; // a time without a zone is not one instant
  }
  // Years the clock can hold in nanoseconds, and a real date's fields.
  if (fields[0] < 1970 || fields[0] > 2200 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 ||
      fields[2] > 31 || fields[3] > 23 || fields[4] > 59 || fields[5] > 60) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = fields[0] - 1900;
  parts.tm_mon = fields[1] - 1;
  parts.tm_mday = fields[2];
  parts.tm_hour = fields[3];
  parts.tm_min = fields[4];
  parts.tm_sec = fields[5];
  const std::time_t seconds = timegm(&parts);
  return SystemClock::from_time_t(seconds) - std::chrono::minutes(offsetMinutes);
}

std::string FormatDateTime(SystemClock::time_point when) {
  const std::time_t seconds = SystemClock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

Authenticator::Authenticator(std::string realm, DigestOffer offer)
    : realm_(std::move(realm)), offer_(std::move(offer)), secret_(RandomBytes(32)),
      opaque_(Hex(RandomBytes(8))) {}

Verdict Authenticator::Check(const http::Request& request, pugi::xml_node securityHeader,
                             const Account& account, Schemes schemes, SystemClock::time_point now) {
  const pugi::xml_node token = Child(securityHeader, "UsernameToken", {ns::kSecurity});
  // A token with no user name (a client's probe when it was given none)
  // carries no credentials and is no guess.
  if (token && UsernameTokenOffered(schemes) &&
      !TextOf(Child(token, "Username", {ns::kSecurity})).empty()) {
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
  const std::string stamp = std::to_string(seconds) + "-" + Hex(RandomBytes(8));
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(stamp.data()), stamp.size(), mac, &size);
  return stamp + "." + Hex(std::string_view(reinterpret_cast<const char*>(mac), 16));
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
  if (!SameSecret(nonce.substr(dot + 1),
                  Hex(std::string_view(reinterpret_cast<const char*>(mac), 16)))) {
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
  const std::string_view hash = DigestAlgorithmName(algorithm);
  std::string ha1 = HexDigest(hash, account.user + ":" + realm_ + ":" + account.password);
  if (IsSession(algorithm)) {
    ha1 = HexDigest(hash, ha1 + ":" + nonce + ":" + get("cnonce"));
  }
  const std::string ha2 = HexDigest(hash, request.method + ":" + get("uri"));
  const std::string nc = get("nc");
  uint64_t count = 0;
  if (nc.size() != 8 ||
      std::from_chars(nc.data(), nc.data() + nc.size(), count, 16).ptr != nc.data() + 8) {
    return Proof::Refused;
  }
  const std::string expected =
      HexDigest(hash, ha1 + ":" + nonce + ":" + nc + ":" + get("cnonce") + ":auth:" + ha2);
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
  const pugi::xml_node password = Child(token, "Password", {ns::kSecurity});
  const std::string user = TextOf(Child(token, "Username", {ns::kSecurity}));
  const auto nonce = FromBase64(TextOf(Child(token, "Nonce", {ns::kSecurity})));
  const std::string createdText = TextOf(Child(token, "Created", {ns::kSecurityUtility}));
  const auto created = ParseDateTime(createdText);
  // Only the digest form: a password in clear is never taken.
  if (!password || std::string_view(password.attribute("Type").value()) != kPasswordDigest ||
      !nonce || nonce->empty() || !created) {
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
  const std::string expected = PasswordDigest(*nonce, createdText, account.password);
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
