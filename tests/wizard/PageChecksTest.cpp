// What the wizard's pages accept, in their order of checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Messages.h"
#include "wizard/PageChecks.h"

namespace {

using namespace qzr::wizard;
using qzr::app::LoginAnswer;

// The administrator page --------------------------------------------------

struct AccountCase {
  // Used as the gtest parameter name by the lambda at the end of the instantiation, so it may hold
  // only letters, digits and underscores.
  const char* name;
  AccountInput input;
  // Picks the answer the stubbed login returns: true gives LoginAnswer::Accepted, false gives
  // Rejected.
  bool loginAccepted;
  // An empty optional means the page accepts the input.
  std::optional<InputError<AccountField>> expected;
};

// The two old-account errors give no Clears value, unlike the four new-value errors below, which
// each clear the field and its reconfirmation.
const InputError<AccountField> kOldId{u"Old AdminID Error . Please Re-Enter The Correct AdminID",
                                      AccountField::OldId};
const InputError<AccountField> kOldPassword{
    u"Old Password Error . Please Re-Enter The Correct Password", AccountField::OldPassword};
// Pattern errors and reconfirmation errors point at the same field and differ only in their text,
// so the exact message is what tells them apart.
const InputError<AccountField> kIdPattern{u"New ID and Reconfirm String Is Error",
                                          AccountField::NewId, Clears::FieldAndReconfirmation};
const InputError<AccountField> kPasswordPattern{u"New Password and Reconfirm String Is Error",
                                                AccountField::NewPassword,
                                                Clears::FieldAndReconfirmation};
const InputError<AccountField> kIdReconfirm{u"New ID and Reconfirm Is Error", AccountField::NewId,
                                            Clears::FieldAndReconfirmation};
const InputError<AccountField> kPasswordReconfirm{u"New Password and Reconfirm Is Error",
                                                  AccountField::NewPassword,
                                                  Clears::FieldAndReconfirmation};

// The current account is always "admin"/"secret". The order of the values follows the AccountInput
// members: old id, old password, the two change boxes, then new id, id again, new password,
// password again.
AccountInput Typed(bool changeId, bool changePassword, std::u16string_view newId,
                   std::u16string_view idAgain, std::u16string_view newPassword,
                   std::u16string_view passwordAgain) {
  return {u"admin", u"secret", changeId,    changePassword,
          newId,    idAgain,   newPassword, passwordAgain};
}

// Only the current account typed, both boxes clear.
AccountInput Current(std::u16string_view id) {
  // With both change boxes clear, the new values are not checked (see
  // NewValuesIgnoredWithBothBoxesClear), so only the old id matters here.
  AccountInput input = Typed(false, false, u"", u"", u"", u"");
  input.oldId = id;
  return input;
}

class AccountChecks : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountChecks, StopAtTheFirstFailureInTheirOrder) {
  const AccountCase& c = GetParam();
  // The camera's id is "admin" in every parameterised case, so only the typed old id and the
  // stubbed login answer can fail the current-account step.
  EXPECT_EQ(
      CheckAccount(c.input, u"admin",
                   [&] { return c.loginAccepted ? LoginAnswer::Accepted : LoginAnswer::Rejected; }),
      c.expected);
}

// The cases fix this order. The old id is compared case-sensitively ("Admin" fails). The login
// comes next. New values are checked only when their box is ticked, and empty ones pass. Hyphens
// and spaces break the id pattern. The password pattern wins over an id reconfirmation mismatch:
// "new_id"/"other" with "pass word" gives kPasswordPattern. The id reconfirmation comes before the
// password one: with "new_i" and "wp" both differing, the result is kIdReconfirm. Reconfirmation
// is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountChecks,
    testing::Values(
        AccountCase{"CurrentAccountOnly", Typed(false, false, u"", u"", u"", u""), true, {}},
        AccountCase{"IdDiffersInCase", Current(u"Admin"), true, kOldId},
        AccountCase{"CameraRefusesTheLogin", Typed(false, false, u"", u"", u"", u""), false,
                    kOldPassword},
        AccountCase{"NewValuesIgnoredWithBothBoxesClear",
                    Typed(false, false, u"bad id", u"x", u"bad-pw", u"y"),
                    true,
                    {}},
        AccountCase{"EmptyNewValuesPass", Typed(true, true, u"", u"", u"", u""), true, {}},
        AccountCase{"IdWithHyphen", Typed(true, false, u"new-id", u"new-id", u"", u""), true,
                    kIdPattern},
        AccountCase{"IdWithSpace", Typed(true, false, u"new id", u"new id", u"", u""), true,
                    kIdPattern},
        AccountCase{"IdReconfirmDiffers", Typed(true, false, u"new_id", u"new_Id", u"", u""), true,
                    kIdReconfirm},
        AccountCase{"PasswordPatternBeforeIdReconfirm",
                    Typed(true, true, u"new_id", u"other", u"pass word", u"pass word"), true,
                    kPasswordPattern},
        AccountCase{"PasswordReconfirmDiffers",
                    Typed(false, true, u"", u"", u"Pass_123", u"pass_123"), true,
                    kPasswordReconfirm},
        AccountCase{"IdReconfirmBeforePasswordReconfirm",
                    Typed(true, true, u"new_id", u"new_i", u"pw", u"wp"), true, kIdReconfirm},
        AccountCase{"BothChangedAndConfirmed",
                    Typed(true, true, u"Operator_12", u"Operator_12", u"Pass_123", u"Pass_123"),
                    true,
                    {}}),
    [](const testing::TestParamInfo<AccountCase>& info) { return std::string(info.param.name); });

// Counting calls shows that a mismatched id stops the checks before the camera login is tried.
TEST(AccountChecksTest, TheCameraIsAskedOnlyOnceTheIdMatches) {
  int logins = 0;
  const auto login = [&] {
    ++logins;
    return LoginAnswer::Accepted;
  };
  // "someone" differs from "admin", so kOldId is produced and the login lambda never runs.
  CheckAccount(Current(u"someone"), u"admin", login);
  EXPECT_EQ(logins, 0);
  // With a matching id the login runs exactly once.
  CheckAccount(Current(u"admin"), u"admin", login);
  EXPECT_EQ(logins, 1);
}

// A camera id of nullopt skips the id comparison, so the login answer alone decides.
TEST(AccountChecksTest, WithoutTheCamerasIdTheLoginProvesTheTypedOne) {
  std::vector<LoginAnswer> answers = {LoginAnswer::Rejected, LoginAnswer::Accepted};
  const auto login = [&] {
    // Each call takes the front answer: the first check sees Rejected and gives kOldPassword, the
    // second sees Accepted and passes.
    const LoginAnswer answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  };
  EXPECT_EQ(CheckAccount(Current(u"someone"), std::nullopt, login), kOldPassword);
  EXPECT_EQ(CheckAccount(Current(u"someone"), std::nullopt, login), std::nullopt);
}

TEST(AccountChecksTest, ACameraThatDoesNotAnswerIsNoWrongPassword) {
  // A login that gets no answer reports kNoAnswerMessage on the old-password field rather than the
  // wrong-password text.
  const InputError<AccountField> noAnswer{qzr::app::kNoAnswerMessage, AccountField::OldPassword};
  const struct {
    LoginAnswer answer;
    std::optional<InputError<AccountField>> expected;
  } cases[] = {{LoginAnswer::NoAnswer, noAnswer},
               {LoginAnswer::Rejected, kOldPassword},
               {LoginAnswer::Other, kOldPassword}};
  for (const auto& c : cases) {
    EXPECT_EQ(CheckAccount(Current(u"admin"), u"admin", [&] { return c.answer; }), c.expected);
  }
}

TEST(AccountChecksTest, TheCameraIdIsComparedByItsFirstTwelveCharacters) {
  // "administrator_of_site" is cut to its first 12 characters, a-d-m-i-n-i-s-t-r-a-t-o. Ids of 12
  // characters or fewer, such as "admin", come back unchanged.
  EXPECT_EQ(CameraAdminId(u"administrator_of_site"), u"administrato");
  EXPECT_EQ(CameraAdminId(u"admin"), u"admin");
}

// The IP settings page ------------------------------------------------------

struct AddressCase {
  const char16_t* address;
  const char16_t* mask;
  // Empty means the page accepts both values. Otherwise it names the field expected in the error.
  std::optional<AddressField> failing;
};

class AddressChecks : public testing::TestWithParam<AddressCase> {};

TEST_P(AddressChecks, RefuseTheFieldInError) {
  const AddressCase& c = GetParam();
  const auto error = CheckAddress(c.address, c.mask);
  // The assertion stops the test before c.failing is dereferenced when only one side holds a
  // value.
  ASSERT_EQ(error.has_value(), c.failing.has_value());
  if (error) {
    EXPECT_EQ(error->field, *c.failing);
    // The message depends only on the field, and an address error never clears anything.
    EXPECT_EQ(error->message, *c.failing == AddressField::IpAddress ? u"IPAddress Is Error"
                                                                    : u"SubnetMask Is Error");
    EXPECT_EQ(error->clears, Clears::Nothing);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressChecks,
    testing::Values(AddressCase{u"192.168.0.31", u"255.255.255.0", {}},
                    AddressCase{u"0.0.0.0", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u"", u"", AddressField::IpAddress},
                    AddressCase{u"192.168.0.31", u"0.0.0.0", AddressField::SubnetMask},
                    AddressCase{u"192.168.0.31", u"", AddressField::SubnetMask},
                    AddressCase{u"00.0.0.0", u"255.255.255.0", {}},
                    AddressCase{u"192.168.0.256", u"255.255.255.0", {}},
                    AddressCase{u"299.1.1.1", u"255.255.255.0", {}},
                    AddressCase{u"192.168.0.300", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u"192.168.0.010", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u"192.168.0", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u"192.168.0.1.5", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u" 192.168.0.1", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u"192.168.0.1 ", u"255.255.255.0", AddressField::IpAddress},
                    AddressCase{u"192.168.0.1", u"255.0.255.0", {}},
                    AddressCase{u"192.168.0.1", u"255.255.255", AddressField::SubnetMask},
                    AddressCase{u"192.168.0.300", u"0.0.0.0", AddressField::SubnetMask}));

// The wireless page -----------------------------------------------------------

struct WirelessCase {
  const char* name;
  std::u16string networkName;
  // When false, the key values are not checked at all.
  bool changeKey;
  // KeyFormat::None also turns the key checks off.
  KeyFormat format;
  std::u16string newKey;
  std::u16string confirm;
  // Empty means the page accepts the input. Otherwise it names the field expected in the error.
  std::optional<WirelessField> failing;
};

class WirelessChecks : public testing::TestWithParam<WirelessCase> {};

TEST_P(WirelessChecks, RefuseTheFieldInError) {
  const WirelessCase& c = GetParam();
  const auto error = CheckWireless(c.networkName, c.changeKey, c.format, c.newKey, c.confirm);
  // The assertion guards the later dereference of c.failing.
  ASSERT_EQ(error.has_value(), c.failing.has_value());
  if (!error) {
    return;
  }
  EXPECT_EQ(error->field, *c.failing);
  // A network-name error clears nothing. A key error clears the confirmation box.
  if (*c.failing == WirelessField::NetworkName) {
    EXPECT_EQ(error->message, u"Invalid Network Name (ESS-ID).");
    EXPECT_EQ(error->clears, Clears::Nothing);
  } else {
    EXPECT_EQ(error->message, u"Invalid WEP Key.");
    EXPECT_EQ(error->clears, Clears::Reconfirmation);
  }
}

// 26 hex digits in mixed case: valid in Hex format, refused in Text format.
const std::u16string k26Hex = u"0123456789abcdefABCDEF0123";

// A name of 499 characters passes and one of 500 fails. Characters up to U+00FF pass, but the euro
// sign fails, and the name is checked before the key. A Text key must be empty or have exactly 5
// or 13 letters, digits or underscores. A Hex key must be empty or have exactly 10 or 26 hex
// digits (13 digits or a 'g' fail). The confirmation must match exactly: a case change or a
// trailing space fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, WirelessChecks,
    testing::Values(
        WirelessCase{"EmptyName", u"", false, KeyFormat::Text, u"", u"", {}},
        WirelessCase{"Name499", std::u16string(499, u'n'), false, KeyFormat::Text, u"", u"", {}},
        WirelessCase{"Name500", std::u16string(500, u'n'), false, KeyFormat::Text, u"", u"",
                     WirelessField::NetworkName},
        WirelessCase{"NameLatin1", u"Caf\u00e9 \u00ff", false, KeyFormat::Text, u"", u"", {}},
        WirelessCase{"NameWithEuroSign", u"Office \u20ac", false, KeyFormat::Text, u"", u"",
                     WirelessField::NetworkName},
        WirelessCase{"NameBeforeKey", u"\u20ac", true, KeyFormat::Text, u"bad", u"",
                     WirelessField::NetworkName},
        WirelessCase{
            "KeyIgnoredWhenNotChanged", u"x", false, KeyFormat::Text, u"bad", u"other", {}},
        WirelessCase{"KeyIgnoredWithoutFormat", u"x", true, KeyFormat::None, u"bad", u"", {}},
        WirelessCase{"Text5", u"x", true, KeyFormat::Text, u"ab_12", u"ab_12", {}},
        WirelessCase{"Text13", u"x", true, KeyFormat::Text, u"abcdefghij_12", u"abcdefghij_12", {}},
        WirelessCase{"Text6", u"x", true, KeyFormat::Text, u"abcdef", u"abcdef",
                     WirelessField::NewKey},
        WirelessCase{"Text12", u"x", true, KeyFormat::Text, u"abcdefghijkl", u"abcdefghijkl",
                     WirelessField::NewKey},
        WirelessCase{"TextHyphen", u"x", true, KeyFormat::Text, u"ab-12", u"ab-12",
                     WirelessField::NewKey},
        WirelessCase{"TextEmpty", u"x", true, KeyFormat::Text, u"", u"", {}},
        WirelessCase{"TextConfirmDiffers", u"x", true, KeyFormat::Text, u"ab_12", u"AB_12",
                     WirelessField::NewKey},
        WirelessCase{"Text26AfterSwitch", u"x", true, KeyFormat::Text, k26Hex, k26Hex,
                     WirelessField::NewKey},
        WirelessCase{"Hex10", u"x", true, KeyFormat::Hex, u"0123456789", u"0123456789", {}},
        WirelessCase{"Hex26", u"x", true, KeyFormat::Hex, k26Hex, k26Hex, {}},
        WirelessCase{"Hex13", u"x", true, KeyFormat::Hex, u"0123456789abc", u"0123456789abc",
                     WirelessField::NewKey},
        WirelessCase{"HexG", u"x", true, KeyFormat::Hex, u"012345678g", u"012345678g",
                     WirelessField::NewKey},
        WirelessCase{"HexEmpty", u"x", true, KeyFormat::Hex, u"", u"", {}},
        WirelessCase{"HexConfirmDiffers", u"x", true, KeyFormat::Hex, u"0123456789", u"0123456789 ",
                     WirelessField::NewKey}),
    [](const testing::TestParamInfo<WirelessCase>& info) { return std::string(info.param.name); });

TEST(WirelessKeyTest, CurrentKeyShownOrReplacedByThePlaceholder) {
  EXPECT_EQ(CurrentKeyShown(true, u"0123456789"), u"0123456789");
  // The 10-character value, the 28-character padded value and the empty value are all shown as
  // given. The 12-character value is replaced by the 26-'x' placeholder.
  EXPECT_EQ(CurrentKeyShown(true, u" " + k26Hex + u" "), u" " + k26Hex + u" ");
  EXPECT_EQ(CurrentKeyShown(true, u""), u"");
  EXPECT_EQ(CurrentKeyShown(true, u"0123456789ab"), kKeyPlaceholder);
  EXPECT_EQ(kKeyPlaceholder, std::u16string(26, u'x'));
  // When the first argument is false, "ab" is shown as it is.
  EXPECT_EQ(CurrentKeyShown(false, u"ab"), u"ab");
}

TEST(WirelessKeyTest, TheFlagBitAndTheTypingLimits) {
  EXPECT_TRUE(IsHexKeyFlag(0x0100));
  // Only the low 16 bits are read, and 0x10101 gives 0x0101, which has bit 0x0100 set. 0x00FF
  // lacks that bit.
  EXPECT_TRUE(IsHexKeyFlag(0x10101)); // read as a 16-bit word
  EXPECT_FALSE(IsHexKeyFlag(0x00FF));
  // These limits match the longest valid keys: 13 for Text and 26 for Hex.
  EXPECT_EQ(NewKeyLimit(false), 13);
  EXPECT_EQ(NewKeyLimit(true), 26);
}

} // namespace
