/*
 * Provides Base64 encoding and decoding through OpenSSL, the WS-Security PasswordDigest built on
 * them, and conversion between xs:dateTime text and system clock time points for a token's Created
 * value. FromBase64 decodes a received nonce for PasswordDigest, which joins raw bytes and
 * Base64-encodes the SHA-1 result. FormatDateTime writes text that ParseDateTime reads back.
 */
#include "device/onvif/wire/UsernameToken.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <ctime>

namespace qzr::onvif::wire {

std::string Base64(std::string_view bytes) {
  // EVP_EncodeBlock writes four characters for each started group of three bytes, plus a
  // terminating NUL, hence the extra byte that resize drops. A 20-byte SHA-1 digest, for example,
  // gives 28 characters in a 29-byte buffer.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(size));
  return out;
}

std::optional<std::string> FromBase64(std::string_view text) {
  // Only whole four-character groups are accepted, and at most 4096 characters, which decode to at
  // most 3072 bytes.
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
  // Up to two trailing '=' are counted. "QQ==" decodes to 3 bytes, and removing the 2 padding
  // bytes leaves the one real byte.
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) {
    ++padding;
  }
  out.resize(static_cast<size_t>(size) - padding);
  return out;
}

std::string PasswordDigest(std::string_view nonce, std::string_view created,
                           std::string_view password) {
  // The nonce here is the decoded bytes, not its Base64 text, and the three parts are joined with
  // no separator.
  std::string joined(nonce);
  joined.append(created).append(password);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(joined.data(), joined.size(), digest.data(), &size, EVP_sha1(), nullptr);
  return Base64(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

std::optional<SystemClock::time_point> ParseDateTime(std::string_view text) {
  // Year, month, day, hour, minute and second are read at fixed widths 4, 2, 2, 2, 2, 2, with '-',
  // '-', 'T', ':', ':' between them; any other width or separator fails.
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
  // Fractional seconds are skipped, not kept, so 12:00:00.75Z reads as 12:00:00Z.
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
    // Example: "+02:00" gives 120 minutes, and the local time minus 120 minutes is UTC, so
    // 12:00:00+02:00 becomes 10:00:00Z.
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
  // timegm reads the fields as UTC, so the machine's local zone plays no part before the offset is
  // applied.
  const std::time_t seconds = timegm(&parts);
  return SystemClock::from_time_t(seconds) - std::chrono::minutes(offsetMinutes);
}

std::string FormatDateTime(SystemClock::time_point when) {
  const std::time_t seconds = SystemClock::to_time_t(when);
  std::tm parts{};
  // gmtime_r fills parts in UTC, which matches the literal Z in the format. For a four-digit year
  // the text is 20 characters, well within the 32-byte buffer.
  gmtime_r(&seconds, &parts);
  std::array<char, 32> text{};
  const size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text.data(), size);
}

} // namespace qzr::onvif::wire
