#include "device/onvif/Digest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "device/onvif/wire/Digest.h"

namespace qzr::device::onvif {
namespace {

namespace wire = qzr::onvif::wire;
using wire::EqualsIgnoringCase;

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Reads WWW-Authenticate text: auth-schemes, each followed by name=token or
// name="quoted string" parameters (commas inside quotes are text).
class ChallengeReader {
public:
  explicit ChallengeReader(std::string_view text) : text_(text) {}

  void Read(std::vector<DigestChallenge>& out) {
    std::optional<DigestChallenge> current;
    while (Skip(" \t,"), at_ < text_.size()) {
      const std::string_view token = Token();
      if (token.empty()) {
        ++at_; // a stray character
        continue;
      }
      Skip(" \t");
      if (at_ < text_.size() && text_[at_] == '=') {
        ++at_;
        Skip(" \t");
        const std::string value = Value();
        if (current) {
          Take(*current, Lower(token), value);
        }
        continue;
      }
      // A new scheme begins.
      if (current) {
        out.push_back(*current);
      }
      current.reset();
      if (EqualsIgnoringCase(token, "Digest")) {
        current.emplace();
      }
    }
    if (current) {
      out.push_back(*current);
    }
  }

private:
  void Skip(std::string_view characters) {
    while (at_ < text_.size() && characters.find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
  }
  std::string_view Token() {
    const size_t start = at_;
    while (at_ < text_.size() &&
           std::string_view(" \t,=\"").find(text_[at_]) == std::string_view::npos) {
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }
  std::string Value() {
    if (at_ >= text_.size() || text_[at_] != '"') {
      return std::string(Token());
    }
    return wire::ReadQuotedString(text_, at_);
  }
  static void Take(DigestChallenge& challenge, const std::string& name, const std::string& value) {
    if (name == "realm") {
      challenge.realm = value;
    } else if (name == "nonce") {
      challenge.nonce = value;
    } else if (name == "opaque") {
      challenge.opaque = value;
    } else if (name == "algorithm") {
      challenge.algorithm = value;
    } else if (name == "qop") {
      challenge.qopOffered = true;
      std::string_view options(value);
      while (!options.empty()) {
        const size_t comma = options.find(',');
        std::string_view option = options.substr(0, comma);
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
        while (!option.empty() && (option.front() == ' ' || option.front() == '\t')) {
          option.remove_prefix(1);
        }
        while (!option.empty() && (option.back() == ' ' || option.back() == '\t')) {
          option.remove_suffix(1);
        }
        challenge.qopAuth = challenge.qopAuth || EqualsIgnoringCase(option, "auth");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

// A quoted-string's content: quotes and backslashes escaped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

} // namespace

int DigestStrength(const DigestChallenge& challenge) {
  if (challenge.nonce.empty() || (challenge.qopOffered && !challenge.qopAuth)) {
    return 0;
  }
  const std::string algorithm = Lower(challenge.algorithm);
  if (algorithm == "sha-256" || algorithm == "sha-256-sess") {
    return 2;
  }
  return algorithm.empty() || algorithm == "md5" || algorithm == "md5-sess" ? 1 : 0;
}

std::string DigestStrengthName(int strength) {
  return strength >= 2 ? "SHA-256" : strength == 1 ? "MD5" : "";
}

int DigestStrengthNamed(std::string_view name) {
  return name == "SHA-256" ? 2 : name == "MD5" ? 1 : 0;
}

std::vector<DigestChallenge> ParseDigestChallenges(const std::vector<std::string>& values) {
  std::vector<DigestChallenge> out;
  for (const std::string& value : values) {
    ChallengeReader(value).Read(out);
  }
  return out;
}

std::optional<DigestChallenge> BestDigestChallenge(const std::vector<DigestChallenge>& challenges) {
  const auto best = std::max_element(challenges.begin(), challenges.end(),
                                     [](const DigestChallenge& a, const DigestChallenge& b) {
                                       return DigestStrength(a) < DigestStrength(b);
                                     });
  if (best == challenges.end() || DigestStrength(*best) == 0) {
    return std::nullopt;
  }
  return *best;
}

std::string DigestAuthorization(const DigestChallenge& challenge, const DigestRequest& request) {
  char count[9];
  std::snprintf(count, sizeof count, "%08x", request.nonceCount);
  const std::string response = wire::DigestResponse(
      {challenge.algorithm, request.user, challenge.realm, request.password, request.method,
       request.uri, challenge.nonce, challenge.qopAuth, count, request.cnonce});
  std::string header = std::string("Digest username=") + Quoted(request.user) +
                       ", realm=" + Quoted(challenge.realm) + ", nonce=" + Quoted(challenge.nonce) +
                       ", uri=" + Quoted(request.uri);
  if (!challenge.algorithm.empty()) {
    header += std::string(", algorithm=") + challenge.algorithm;
  }
  if (challenge.qopAuth) {
    header += std::string(", qop=auth, nc=") + count + ", cnonce=" + Quoted(request.cnonce);
  }
  header += std::string(", response=") + Quoted(response);
  if (!challenge.opaque.empty()) {
    header += std::string(", opaque=") + Quoted(challenge.opaque);
  }
  return header;
}

} // namespace qzr::device::onvif
