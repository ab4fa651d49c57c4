#include <gtest/gtest.h>

#include "RegexTestSupport.h"
#include "regex/RegExpr.h"

namespace {

using modRegEx::IsFullMatch;

// The patterns the wizard validates its fields with.
const std::u16string kIpAddress =
    u"([1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}|^$)";
const std::u16string kAdminId = u"[A-Za-z0-9_]{0,12}";
const std::u16string kPassword = u"[A-Za-z0-9_]{0,8}";
const std::u16string kWepText = u"(^\\w{5}$|^$|^\\w{13}$)";
const std::u16string kWepHex = u"(^[0-9a-fA-F]{10}$|^$|^[0-9a-fA-F]{26}$)";
const std::u16string kNetworkName = u"[\\x00-\\xff]*";

struct Validation {
  std::u16string pattern;
  std::u16string text;
  bool accepted;
};

void PrintTo(const Validation& v, std::ostream* os) {
  *os << "/" << Printable(v.pattern) << "/ on \"" << Printable(v.text) << "\"";
}

class ValidationPatternsTest : public testing::TestWithParam<Validation> {};

TEST_P(ValidationPatternsTest, FullMatchDecidesTheField) {
  EXPECT_EQ(IsFullMatch(GetParam().text, GetParam().pattern), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(IpAddress, ValidationPatternsTest,
                         testing::Values(Validation{kIpAddress, u"", true},
                                         Validation{kIpAddress, u"192.168.0.1", true},
                                         Validation{kIpAddress, u"299.299.299.299", true},
                                         Validation{kIpAddress, u"127.0.0.20", true},
                                         Validation{kIpAddress, u"300.1.1.1", false},
                                         Validation{kIpAddress, u"1.2.3", false},
                                         Validation{kIpAddress, u"1.1.1.1x", false},
                                         Validation{kIpAddress, u" 1.1.1.1", false}));

INSTANTIATE_TEST_SUITE_P(AccountNames, ValidationPatternsTest,
                         testing::Values(Validation{kPassword, u"", true},
                                         Validation{kPassword, u"admin", true},
                                         Validation{kPassword, u"abcdefgh", true},
                                         Validation{kPassword, u"abcdefghi", false},
                                         Validation{kPassword, u"ab-c", false},
                                         Validation{kAdminId, u"", true},
                                         Validation{kAdminId, u"abcdefghijkl", true},
                                         Validation{kAdminId, u"abcdefghijklm", false},
                                         Validation{kAdminId, u"ab c", false}));

INSTANTIATE_TEST_SUITE_P(
    WepKeys, ValidationPatternsTest,
    testing::Values(Validation{kWepText, u"", true}, Validation{kWepText, u"ab_12", true},
                    Validation{kWepText, u"abcdefghij_12", true},
                    Validation{kWepText, u"abcdef", false}, Validation{kWepText, u"ab 12", false},
                    Validation{kWepHex, u"", true}, Validation{kWepHex, u"0123456789", true},
                    Validation{kWepHex, u"abcdefABCD", true},
                    Validation{kWepHex, std::u16string(26, u'f'), true},
                    Validation{kWepHex, u"01234567890", false},
                    Validation{kWepHex, u"012345678g", false}));

INSTANTIATE_TEST_SUITE_P(NetworkName, ValidationPatternsTest,
                         testing::Values(Validation{kNetworkName, u"", true},
                                         Validation{kNetworkName, u"Office \u00FF net", true},
                                         Validation{kNetworkName, std::u16string(499, u'\u00FF'),
                                                    true},
                                         Validation{kNetworkName, u"caf\u00E9\u20AC", false},
                                         Validation{kNetworkName, u"\x01tab\tname", true}));

TEST(ValidationPatternsTest, AlternativesAreTriedInOrder) {
  EXPECT_FALSE(IsFullMatch(u"ab", u"a|ab"));
  EXPECT_TRUE(IsFullMatch(u"ab", u"ab|a"));
}

} // namespace
