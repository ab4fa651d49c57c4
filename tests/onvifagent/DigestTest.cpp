// HTTP Digest as cameras challenge for it: the choice among their
// challenges, and the answer's form and value (RFC 7616's examples).
#include <gtest/gtest.h>

#include "device/onvif/Digest.h"

namespace {

using namespace qzr::device::onvif;

struct ChoiceCase {
  const char* name;
  std::vector<std::string> headers;
  // Empty: no challenge is answered.
  const char* chosen;
};

class DigestChoiceTest : public testing::TestWithParam<ChoiceCase> {};

INSTANTIATE_TEST_SUITE_P(
    Challenges, DigestChoiceTest,
    testing::Values(
        ChoiceCase{"TwoHeadersSha256Second",
                   {R"(Digest realm="r", qop="auth", algorithm=MD5, nonce="n1")",
                    R"(Digest realm="r", qop="auth", algorithm=SHA-256, nonce="n2")"},
                   "SHA-256"},
        ChoiceCase{"OneHeaderTwoChallengesCommasQuoted",
                   {R"(Digest realm="a, b", algorithm="SHA-256", qop="auth,auth-int", )"
                    R"(nonce="x,y", Digest realm="a, b", algorithm=MD5, nonce="z")"},
                   "SHA-256"},
        ChoiceCase{"BasicBesideDigest", {R"(Basic realm="r", Digest realm="r", nonce="n")"}, ""},
        ChoiceCase{"SessionVariant",
                   {R"(Digest realm="r", qop=auth, algorithm=MD5-sess, nonce="n")"},
                   "MD5-sess"},
        ChoiceCase{"AuthIntOnly", {R"(Digest realm="r", qop="auth-int", nonce="n")"}, nullptr},
        ChoiceCase{
            "UnknownAlgorithm", {R"(Digest realm="r", algorithm=SHA-512, nonce="n")"}, nullptr},
        ChoiceCase{"BasicOnly", {R"(Basic realm="r")"}, nullptr},
        ChoiceCase{"NoNonce", {R"(Digest realm="r", qop="auth")"}, nullptr}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_P(DigestChoiceTest, TheStrongestUsableChallengeIsAnswered) {
  const auto best = BestDigestChallenge(ParseDigestChallenges(GetParam().headers));
  if (GetParam().chosen == nullptr) {
    EXPECT_FALSE(best);
    return;
  }
  ASSERT_TRUE(best);
  EXPECT_EQ(best->algorithm, GetParam().chosen);
}

TEST(DigestChallengeTest, QuotedValuesAreReadWithTheirEscapes) {
  const auto challenges =
      ParseDigestChallenges({R"(Digest realm="say \"hi\", ok", nonce="n=1", opaque=o1)"});
  ASSERT_EQ(challenges.size(), 1u);
  EXPECT_EQ(challenges[0].realm, R"(say "hi", ok)");
  EXPECT_EQ(challenges[0].nonce, "n=1");
  EXPECT_EQ(challenges[0].opaque, "o1");
}

// RFC 7616, 3.9.1: the same request answered with MD5 and with SHA-256.
TEST(DigestAuthorizationTest, AnswersAsTheRfcExamples) {
  const std::string challenge =
      R"(Digest realm="http-auth@example.org", qop="auth, auth-int", algorithm=ALGORITHM, )"
      R"(nonce="7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", )"
      R"(opaque="FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS")";
  const DigestRequest request{"Mufasa",
                              "Circle of Life",
                              "GET",
                              "/dir/index.html",
                              "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
                              1};
  for (const auto& [algorithm, response] :
       {std::pair{"MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"SHA-256", "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"}}) {
    std::string text = challenge;
    text.replace(text.find("ALGORITHM"), 9, algorithm);
    const auto best = BestDigestChallenge(ParseDigestChallenges({text}));
    ASSERT_TRUE(best);
    const std::string header = DigestAuthorization(*best, request);
    EXPECT_NE(header.find(std::string("response=\"") + response + "\""), std::string::npos)
        << header;
    // qop and the nonce count unquoted, as strict cameras want them; the uri exact.
    EXPECT_NE(header.find(", qop=auth, nc=00000001, "), std::string::npos) << header;
    EXPECT_NE(header.find(R"(uri="/dir/index.html")"), std::string::npos) << header;
    EXPECT_NE(header.find(std::string("algorithm=") + algorithm + ","), std::string::npos)
        << header;
  }
}

// A camera that offers no qop gets the old form, without a count.
TEST(DigestAuthorizationTest, NoQopOfferedNoQopSent) {
  const auto best = BestDigestChallenge(ParseDigestChallenges({R"(Digest realm="r", nonce="n")"}));
  ASSERT_TRUE(best);
  const std::string header = DigestAuthorization(*best, {"u", "p", "POST", "/x", "c", 1});
  EXPECT_EQ(header.find("qop"), std::string::npos) << header;
  EXPECT_EQ(header.find("nc="), std::string::npos) << header;
}

} // namespace
