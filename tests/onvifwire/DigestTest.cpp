// The digests both sides of ONVIF compute: HTTP Digest responses (RFC 7616's
// examples) and UsernameToken PasswordDigests, and the token's time stamps.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "device/onvif/wire/Digest.h"
#include "device/onvif/wire/UsernameToken.h"

namespace {

using namespace qzr::onvif::wire;

// RFC 7616, 3.9.1: the same request answered with MD5 and with SHA-256.
TEST(OnvifWireDigest, ResponsesMatchTheRfcExamples) {
  const std::string realm = "http-auth@example.org";
  const std::string nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
  const std::string cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
  // algorithm is the name as a challenge spells it, and hash is the name HexDigest takes. Both
  // rows must give the published response.
  for (const auto& [algorithm, hash, expected] :
       {std::tuple{"MD5", "MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"SHA-256", "SHA256",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}}) {
    // The response is first built by hand as H(HA1:nonce:nc:cnonce:qop:HA2), where HA1 =
    // H(user:realm:password) and HA2 = H(method:uri). A failure then shows whether HexDigest or
    // DigestResponse is at odds.
    const std::string ha1 = HexDigest(hash, std::string("Mufasa:") + realm + ":Circle of Life");
    const std::string ha2 = HexDigest(hash, "GET:/dir/index.html");
    EXPECT_EQ(HexDigest(hash, ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2), expected)
        << algorithm;
    // The arguments are, in order: algorithm, user, realm, password, method, uri, nonce, the
    // qop-auth flag, the nonce count and the cnonce.
    EXPECT_EQ(DigestResponse({algorithm, "Mufasa", realm, "Circle of Life", "GET",
                              "/dir/index.html", nonce, true, "00000001", cnonce}),
              expected)
        << algorithm;
  }
}

// The session variants and the form without qop, against the hashes
// written out by hand.
TEST(OnvifWireDigest, SessionVariantsAndTheFormWithoutQop) {
  const auto h = [](std::string_view hash, const std::string& data) {
    return HexDigest(hash, data);
  };
  struct Case {
    const char* algorithm;
    bool qopAuth;
    std::string expected;
  };
  // The -sess rows hash A1 again with the nonce and cnonce appended, H(H(A1):n:c), before it
  // enters the response.
  const std::string md5A1 = h("MD5", "u:r:p");
  const std::string sha256A1 = h("SHA256", "u:r:p");
  // An empty algorithm means MD5, and lowercase sha-256 is accepted. Without qop the response is
  // H(HA1:nonce:HA2), which leaves out nc and cnonce even though they are passed.
  const Case cases[] = {
      {"", false, h("MD5", md5A1 + ":n:" + h("MD5", "POST:/x"))},
      {"md5-sess", true,
       h("MD5", h("MD5", md5A1 + ":n:c") + ":n:00000002:c:auth:" + h("MD5", "POST:/x"))},
      {"SHA-256-sess", true,
       h("SHA256",
         h("SHA256", sha256A1 + ":n:c") + ":n:00000002:c:auth:" + h("SHA256", "POST:/x"))},
      {"sha-256", false, h("SHA256", sha256A1 + ":n:" + h("SHA256", "POST:/x"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        DigestResponse({c.algorithm, "u", "r", "p", "POST", "/x", "n", c.qopAuth, "00000002", "c"}),
        c.expected)
        << c.algorithm;
  }
  // An unknown algorithm name falls back to MD5 hashing, and a bare -sess suffix with no base name
  // is not a session algorithm.
  EXPECT_EQ(DigestHashOf("SHA-512"), "MD5");
  EXPECT_FALSE(IsSessionAlgorithm("-sess"));
}

// The published worked example of a UsernameToken digest, and a token
// onvif-util sent for admin/admin.
TEST(OnvifWireUsernameToken, PasswordDigestsMatchKnownTokens) {
  const std::string nonce = "\x2c\xaa\x88\xe8\x6f\xc0\x8a\x42\x82\x42\xb3\x74\xce\xa6\x45\x96";
  ASSERT_EQ(Base64(nonce), "LKqI6G/AikKCQrN0zqZFlg==");
  EXPECT_EQ(FromBase64("LKqI6G/AikKCQrN0zqZFlg=="), nonce);
  // The digest is Base64(SHA-1(nonce + created + password)), taken over the raw nonce bytes rather
  // than their Base64 form.
  EXPECT_EQ(PasswordDigest(nonce, "2010-09-16T07:50:45Z", "userpassword"),
            "tuOSpGlFlIXsozq4HFNeeGeFLEI=");

  const auto sent = FromBase64("U1kolfLnvHePCmFI78DJQpUZ4bk=");
  ASSERT_TRUE(sent);
  // Created carries milliseconds here. The digest covers the string exactly as sent, so the
  // fraction must stay in it.
  EXPECT_EQ(PasswordDigest(*sent, "2026-12-13T08:23:53.584Z", "admin"),
            "fKM+iruq0XPAGbO2g/KYK7XjILs=");
}

TEST(OnvifWireUsernameToken, ParsesTheTimeFormsClientsSend) {
  const auto base = ParseDateTime("2024-02-29T12:00:00Z");
  ASSERT_TRUE(base);
  EXPECT_EQ(FormatDateTime(*base), "2024-02-29T12:00:00Z");
  // A fractional second is dropped and a +02:00 offset is subtracted, so both forms land on the
  // same instant as base.
  EXPECT_EQ(ParseDateTime("2024-02-29T12:00:00.123Z"), base);
  EXPECT_EQ(ParseDateTime("2024-02-29T14:00:00+02:00"), base);
  // Refused: a missing zone, month 13, a space instead of T, a non-digit year, trailing text, a
  // year far ahead, and an instant one second before the Unix epoch.
  for (const char* bad : {"", "2024-02-29T12:00:00", "2024-13-01T00:00:00Z", "2024-02-29 12:00Z",
                          "x024-02-29T12:00:00Z", "2024-02-29T12:00:00Zjunk",
                          "4052-01-01T00:00:00Z", "1969-12-31T23:59:59Z"}) {
    EXPECT_FALSE(ParseDateTime(bad)) << bad;
  }
}

} // namespace
