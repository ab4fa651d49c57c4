// The ONVIF agent against cameras that behave as cameras in the field do
// (qzr-camd --onvif-quirks): for each profile the search lists the camera
// once at its address, the right password logs in and a wrong one is refused
// as such, and a new address and gateway are applied and read back at the
// new address, or the refusal names the operation or step that did not take
// (a reboot that never happened, an address not taken by the reboot).
#include <gtest/gtest.h>

#include "OnvifAgentFixture.h"

namespace {

using namespace onvif_agent_test;

struct Profile {
  const char* name;
  const char* quirks;
  // Empty: the configure applies; else what its refusal says.
  std::u16string_view refusal;
  // Empty: the right password logs in; else what its refusal says.
  std::u16string_view loginRefusal = u"";
  // Authentication off: any password logs in, an empty one too.
  bool anyPassword = false;
};

std::string Text(const std::u16string& text) {
  return {text.begin(), text.end()};
}

class QuirkProfileTest : public OnvifAgentTest, public testing::WithParamInterface<Profile> {
protected:
  void SetUp() override { Start({"--onvif-only", "--onvif-quirks", GetParam().quirks}); }

  // The search lists the camera once, at address.
  void ExpectListedOnceAt(const std::string& address) {
    const auto cameras = Search();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].address.to_string(), address);
  }
};

INSTANTIATE_TEST_SUITE_P(
    Field, QuirkProfileTest,
    testing::Values(
        Profile{"Plain", "", u""},
        // Lists no user to a caller without credentials, wants a login for all else.
        Profile{"EmptyUserList", "open-getusers", u""},
        Profile{"NoGatewayRead", "no-gateway-read", u""},
        Profile{"DigestOnlyHtmlClockReset", "digest-only,html-401,clock-reset", u""},
        Profile{"TokenOnlyClockReset", "token-only,clock-reset", u""},
        Profile{"RefusalAs500", "fault-500", u""},
        Profile{"TokenOnlyRefusalAs500", "token-only,fault-500", u""},
        Profile{"DateNeedsLogin", "date-needs-login,digest-only", u""},
        Profile{"NoGetServices", "no-getservices", u""}, Profile{"Lockout", "lockout", u""},
        // Takes the address at once, with an answer or dropping the connection.
        Profile{"MovesAtOnce", "moves-at-once", u""},
        Profile{"MovesSilently", "moves-silently,digest-only", u""},
        // Found however it answers the search.
        Profile{"IrregularDiscovery", "many-xaddrs,loose-matches,strict-probe", u""},
        Profile{"GatewayIgnored", "gateway-ignored",
                u"answered SetNetworkDefaultGateway with success, but still reports"},
        // Answers SystemReboot with success and goes on answering.
        Profile{"RebootIgnored", "reboot-ignored",
                u"The camera did not reboot: it answered SystemReboot with success "
                u"(\"Rebooting\") but still answers at 127."},
        // Reboots, and comes back at its old address.
        Profile{"AddressIgnored", "address-ignored",
                u"(SetNetworkInterfaces) but still answers at the old one, 127."},
        // ONVIF users kept apart from the web login, which is refused.
        Profile{"OnvifUsersApart", "onvif-users-apart,digest-only,html-401", u"",
                u"enable ONVIF on the camera's web page and create an ONVIF user of "
                u"the Administrator level there"},
        // An ONVIF user below Administrator: reads, no writes.
        Profile{"UserLevel", "user-level",
                u"refused the new default gateway: The camera refused the "
                u"administrator ID or password (SetNetworkDefaultGateway: \"The "
                u"sender is not authorized\"). Nothing was changed. The login was "
                u"accepted, so this account may be an ONVIF user below the "
                u"Administrator level"},
        Profile{"NotActivated", "inactive,token-only", u"",
                u"The camera is not activated: it must be activated on its web page "
                u"first"},
        // Digest as some cameras speak it: MD5 challenged but refused,
        // auth-int offered beside auth, quoting checked.
        Profile{"DigestSha256Strict",
                "digest-only,digest-sha256,digest-auth-int,digest-strict,html-401", u""},
        Profile{"DigestMd5SessLockout", "digest-only,digest-md5-sess,lockout", u""},
        // Broken HTTP: chunks, closes unannounced, reads dropped unanswered;
        // a length over the body, Latin-1 texts.
        Profile{"ChunkedClosingDropping", "chunked,close-silently,drops-reads", u""},
        Profile{"LongLengthLatin1Digest", "bad-length,latin1,digest-only", u""},
        // The action parameter refused (an empty 200), or required.
        Profile{"ActionRefused", "action-refused,lockout", u""},
        Profile{"ActionRequired", "action-required,token-only", u""},
        Profile{"Soap11Only", "soap11-only,loose-matches,digest-only", u""},
        Profile{"Soap11OnlyTokenClockReset", "soap11-only,token-only,clock-reset,fault-500", u""},
        // Rejects a token with empty credentials, takes any other.
        Profile{"AuthenticationOff", "auth-off", u"", u"", true}),
    [](const testing::TestParamInfo<Profile>& info) { return std::string(info.param.name); });

TEST_P(QuirkProfileTest, IsFoundLogsInAndTakesANewAddress) {
  const std::string address = daemon_->CameraAddress(0);
  ExpectListedOnceAt(address);
  auto agent = Agent(address);
  ASSERT_EQ(agent->Connect(), device::kConnected) << Text(agent->LastRefusal());
  EXPECT_EQ(agent->LoginState(), device::kAdministratorLoginExpected);
  EXPECT_FALSE(agent->FactoryNew());

  // Two wrong passwords, each told as such, then the right one: a camera
  // that locks out after three failures still takes it, so each attempt
  // cost it one failure at most.
  for (int attempt = 0; attempt < 2 && !GetParam().anyPassword; ++attempt) {
    EXPECT_EQ(agent->Login(u"admin", u"wrong"), device::kLoginRejected);
    EXPECT_TRUE(Contains(agent->LastRefusal(), u"refused the administrator ID or password"))
        << Text(agent->LastRefusal());
  }
  if (!GetParam().loginRefusal.empty()) {
    EXPECT_EQ(agent->Login(u"admin", u"admin"), device::kLoginRejected);
    EXPECT_TRUE(Contains(agent->LastRefusal(), GetParam().loginRefusal))
        << Text(agent->LastRefusal());
    return;
  }
  // Without a password no credentials go out: a camera with authentication
  // off refuses empty ones.
  ASSERT_EQ(agent->Login(u"admin", GetParam().anyPassword ? u"" : u"admin"), device::kLoginAccepted)
      << Text(agent->LastRefusal());

  const std::string next = daemon_->SpareAddress(0);
  const std::string block = address.substr(0, address.rfind('.') + 1);
  const std::string gateway = block + "1";
  ASSERT_TRUE(agent->SetNetwork(U(next), u"255.255.255.0", U(gateway)));
  const bool applied = agent->Restart(1, 0);
  if (!GetParam().refusal.empty()) {
    EXPECT_FALSE(applied);
    EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::NotApplied);
    EXPECT_TRUE(Contains(agent->LastRefusal(), GetParam().refusal)) << Text(agent->LastRefusal());
    return;
  }
  ASSERT_TRUE(applied) << Text(agent->LastRefusal());
  List(next);
  ASSERT_TRUE(Eventually([&] {
    auto moved = Agent(next);
    return moved->Connect() == device::kConnected;
  }));
  ExpectListedOnceAt(next);
  auto moved = Agent(next);
  ASSERT_EQ(moved->Connect(), device::kConnected);
  ASSERT_EQ(moved->Login(u"admin", u"admin"), device::kLoginAccepted) << Text(moved->LastRefusal());
  EXPECT_EQ(moved->GetStrParam(u"SysIPAddress"), U(next));
  EXPECT_EQ(moved->GetStrParam(u"SysSubnetMask"), u"255.255.255.0");
  const std::u16string toldGateway = moved->GetStrParam(u"SysDefaultGateway");
  if (moved->LastOutcome() == CallOutcome::Answered) {
    EXPECT_EQ(toldGateway, U(gateway));
  } else {
    // A camera that does not tell its gateway: the refusal names the
    // operation and quotes the camera.
    EXPECT_TRUE(Contains(moved->LastRefusal(), u"\"Action failed\" (GetNetworkDefaultGateway)"))
        << Text(moved->LastRefusal());
  }
}

// A camera that locks out after three failures: the agent's attempts count
// one each, and a locked camera's refusal says what to check.
TEST_F(OnvifAgentTest, ALockedOutCameraIsToldOfAndEachAttemptCostsOneFailure) {
  Start({"--onvif-only", "--onvif-quirks", "lockout"});
  auto agent = Connected();
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(agent->Login(u"admin", u"wrong"), device::kLoginRejected);
  }
  EXPECT_EQ(agent->Login(u"admin", u"admin"), device::kLoginRejected);
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"locks out after failed logins"))
      << Text(agent->LastRefusal());
}

// The camera that lists no user to a caller without credentials is not
// taken for a factory-new one: the password is sent, a wrong one is refused.
TEST_F(OnvifAgentTest, AnEmptyUserListWithoutALoginIsNoFactoryState) {
  Start({"--onvif-only", "--onvif-quirks", "open-getusers"});
  auto agent = Connected();
  EXPECT_EQ(agent->LoginState(), device::kAdministratorLoginExpected);
  EXPECT_FALSE(agent->FactoryNew());
  EXPECT_EQ(agent->Login(u"admin", u"wrong"), device::kLoginRejected);
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"(GetNetworkInterfaces"))
      << Text(agent->LastRefusal());
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  EXPECT_EQ(agent->GetStrParam(u"SysAdminID"), u"admin");
}

} // namespace

namespace {

struct PasswordCase {
  const char* name;
  const char* quirks;
  std::u16string_view password;
  // Empty: the new password is taken; else what the refusal says.
  std::u16string_view refusal;
};

class PasswordChangeTest : public OnvifAgentTest,
                           public testing::WithParamInterface<PasswordCase> {};

INSTANTIATE_TEST_SUITE_P(
    Field, PasswordChangeTest,
    testing::Values(PasswordCase{"Plain", "", u"pass1", u""},
                    // Takes the new password a moment after SetUser answers; a camera
                    // that locks out after three failures is not locked by the wait.
                    PasswordCase{"TakesItLater", "password-delay,lockout", u"pass1", u""},
                    PasswordCase{"TakesItLaterDigest", "password-delay,digest-only", u"pass1", u""},
                    PasswordCase{"StrictRulesMet", "strict-password", u"Abcd1234", u""},
                    // Rules stricter than the schema, told by a generic fault.
                    PasswordCase{"StrictRulesBroken", "strict-password", u"pa$$",
                                 u"The camera refused the new password: \"Set user failed\" "
                                 u"(SetUser) Nothing was changed."}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

TEST_P(PasswordChangeTest, ANewPasswordIsTakenOrItsRefusalQuoted) {
  Start({"--onvif-only", "--onvif-quirks", GetParam().quirks});
  auto agent = Connected();
  ASSERT_EQ(agent->LoginState(), device::kAdministratorLoginExpected);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted) << Text(agent->LastRefusal());
  ASSERT_TRUE(agent->SetParam(u"SysAdminPassword", GetParam().password));
  agent->AllowPasswordsInClear(true); // as the summary asks: the camera has no HTTPS
  const bool applied = agent->Restart(1, 0);
  if (!GetParam().refusal.empty()) {
    EXPECT_FALSE(applied);
    EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::NotApplied);
    EXPECT_TRUE(Contains(agent->LastRefusal(), GetParam().refusal)) << Text(agent->LastRefusal());
    return;
  }
  ASSERT_TRUE(applied) << Text(agent->LastRefusal());
  const std::string address = daemon_->CameraAddress(0);
  ASSERT_TRUE(Eventually([&] { return Agent(address)->Connect() == device::kConnected; }));
  auto again = Agent(address);
  ASSERT_EQ(again->Connect(), device::kConnected);
  EXPECT_EQ(again->Login(u"admin", GetParam().password), device::kLoginAccepted)
      << Text(again->LastRefusal());
}

} // namespace
