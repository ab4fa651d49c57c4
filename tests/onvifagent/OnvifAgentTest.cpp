// The ONVIF device agent against the real qzr-camd on loopback: logins under
// each scheme and with the camera's clock off, the factory state, refusals,
// the staged apply and the certificate pin.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "ChallengeFilter.h"
#include "OnvifAgentFixture.h"
#include "wizard/ApplySequence.h"

namespace {

using namespace onvif_agent_test;
using qzr::device::ApplyState;
using qzr::device::CallOutcome;
using namespace qzr::device::onvif;
namespace device = qzr::device;

struct SchemeCase {
  const char* auth;
  int clockOffset; // seconds the camera's clock is ahead
};

class OnvifSchemeTest : public OnvifAgentTest, public testing::WithParamInterface<SchemeCase> {
protected:
  void SetUp() override {
    Start({"--onvif", "--onvif-auth", GetParam().auth, "--onvif-clock-offset",
           std::to_string(GetParam().clockOffset)});
  }
};

INSTANTIATE_TEST_SUITE_P(Schemes, OnvifSchemeTest,
                         testing::Values(SchemeCase{"digest", 0}, SchemeCase{"usernametoken", 0},
                                         SchemeCase{"digest", 86400},
                                         SchemeCase{"usernametoken", 86400},
                                         SchemeCase{"usernametoken", -86400}),
                         [](const testing::TestParamInfo<SchemeCase>& info) {
                           const int offset = info.param.clockOffset;
                           return std::string(info.param.auth) + "_clock" +
                                  (offset < 0 ? "Behind" : "Ahead") +
                                  std::to_string(std::abs(offset));
                         });

TEST_P(OnvifSchemeTest, LogsInReadsTheWizardsValuesAndRejectsAWrongPassword) {
  auto agent = Connected();
  EXPECT_NEAR(static_cast<double>(agent->clockOffset().count()), GetParam().clockOffset, 5.0);
  EXPECT_EQ(agent->LoginState(), device::kAdministratorLoginExpected);
  EXPECT_FALSE(agent->FactoryNew());

  // Before a login the ID is not given; the device type is wired.
  EXPECT_EQ(agent->GetStrParam(u"SysAdminID"), u"");
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NotLoggedIn);
  EXPECT_EQ(agent->GetIntParam(u"DeviceType"), 0);
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::Answered);

  EXPECT_EQ(agent->Login(u"admin", u"wrong"), device::kLoginRejected);
  EXPECT_EQ(agent->Login(u"nobody", u"admin"), device::kLoginRejected);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);

  const std::pair<std::u16string_view, std::string> reads[] = {
      {u"SysAdminID", "admin"},
      {u"SysIPAddress", daemon_->CameraAddress(0)},
      {u"SysSubnetMask", "255.0.0.0"},
      {u"SysDefaultGateway", "127.0.0.1"}};
  for (const auto& [name, expected] : reads) {
    EXPECT_EQ(agent->GetStrParam(name), U(expected));
    EXPECT_EQ(agent->LastOutcome(), CallOutcome::Answered);
  }
  EXPECT_EQ(agent->GetIntParam(u"DeviceType"), 0);
}

// The camera's SHA-256 Digest challenge alone (its MD5 one dropped on the
// way) is answered too.
TEST_F(OnvifAgentTest, AnswersTheSha256DigestChallenge) {
  Start({"--onvif", "--onvif-auth", "digest"});
  const std::string relay = daemon_->SpareAddress(5);
  ChallengeFilter filter(relay, kHttpPort, daemon_->CameraAddress(0));
  List(relay);
  auto agent = Agent(relay);
  ASSERT_EQ(agent->Connect(), device::kConnected);
  EXPECT_EQ(agent->Login(u"admin", u"wrong"), device::kLoginRejected);
  EXPECT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  EXPECT_TRUE(filter.sawSha256());
}

// Gateway, address and password staged, applied by Restart, and the camera
// then answering at its new address to the new password only.
TEST_P(OnvifSchemeTest, AppliesTheStagedSettingsAndAnswersAtTheNewAddress) {
  auto agent = Connected();
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  const std::string next = daemon_->SpareAddress(0);
  const std::string gateway = daemon_->SpareAddress(1);
  EXPECT_TRUE(agent->SetParam(u"SysIPAssignment", int16_t{1}));
  EXPECT_TRUE(agent->SetParam(u"SysAdminID", u"admin"));
  EXPECT_TRUE(agent->SetParam(u"SysAdminPassword", u"n3wpass"));
  EXPECT_TRUE(agent->SetParam(u"SysIPAddress", U(next)));
  EXPECT_TRUE(agent->SetParam(u"SysSubnetMask", u"255.0.0.0"));
  EXPECT_TRUE(agent->SetParam(u"SysDefaultGateway", U(gateway)));
  agent->AllowPasswordsInClear(true); // as the summary asks: the camera has no HTTPS
  ASSERT_TRUE(agent->Restart(1, 0))
      << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());
  EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::Applied);

  directory_->clear();
  List(next);
  auto moved = Agent(next);
  ASSERT_TRUE(Eventually([&] { return moved->Connect() == device::kConnected; }));
  EXPECT_EQ(moved->Login(u"admin", u"admin"), device::kLoginRejected);
  ASSERT_EQ(moved->Login(u"admin", u"n3wpass"), device::kLoginAccepted);
  EXPECT_EQ(moved->GetStrParam(u"SysIPAddress"), U(next));
  EXPECT_EQ(moved->GetStrParam(u"SysDefaultGateway"), U(gateway));
  auto old = Agent(daemon_->CameraAddress(0));
  EXPECT_EQ(old->Connect(), device::kConnectFailed);
  EXPECT_EQ(old->LastOutcome(), CallOutcome::NoAnswer);
}

// A gateway on the camera's current network is set before the address; one
// that is only on the new network after it (a camera takes no gateway off
// its subnet).
TEST_F(OnvifAgentTest, OrdersGatewayAndAddressSoThatTheCameraTakesBoth) {
  Start({"--onvif"});
  const std::string block =
      daemon_->CameraAddress(0).substr(0, daemon_->CameraAddress(0).rfind('.') + 1);
  struct Case {
    std::string from;
    std::string to;
    std::string gateway;
  };
  const Case cases[] = {
      {daemon_->CameraAddress(0), daemon_->CameraAddress(0), block + "1"},
      {daemon_->CameraAddress(0), daemon_->SpareAddress(0), block + "129"},
  };
  for (const Case& c : cases) {
    directory_->clear();
    List(c.from);
    auto agent = Agent(c.from);
    ASSERT_TRUE(Eventually([&] { return agent->Connect() == device::kConnected; }));
    ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
    EXPECT_TRUE(agent->SetNetwork(U(c.to), u"255.255.255.128", U(c.gateway)));
    ASSERT_TRUE(agent->Restart(1, 0))
        << c.to << " " << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());
    directory_->clear();
    List(c.to);
    auto moved = Agent(c.to);
    ASSERT_TRUE(Eventually([&] { return moved->Connect() == device::kConnected; }));
    ASSERT_EQ(moved->Login(u"admin", u"admin"), device::kLoginAccepted);
    EXPECT_EQ(moved->GetStrParam(u"SysSubnetMask"), u"255.255.255.128");
    EXPECT_EQ(moved->GetStrParam(u"SysDefaultGateway"), U(c.gateway));
  }
}

// The wizard's own write sequence through the agent: a new administrator name
// is refused with its field named and nothing applied; a new password and
// address are applied.
TEST_F(OnvifAgentTest, TakesTheWizardsApplySequence) {
  Start({"--onvif"});
  auto agent = Connected();
  const std::string next = daemon_->SpareAddress(0);
  qzr::wizard::ApplyValues values;
  values.account = {true, true, u"admin", u"admin", u"boss", u"n3wpass"};
  values.ip = {U(next), u"255.0.0.0", u"127.0.0.1"};
  device::SelectedCamera selected;
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  agent->AllowPasswordsInClear(true); // as the summary asks: the camera has no HTTPS
  auto outcome = qzr::wizard::ApplySettings(*agent, selected, values);
  EXPECT_EQ(outcome.state, ApplyState::NotApplied);
  EXPECT_TRUE(Contains(outcome.refusal, u"the Admin ID"))
      << std::string(outcome.refusal.begin(), outcome.refusal.end());

  values.account.changeId = false;
  outcome = qzr::wizard::ApplyInSession(*agent, selected, values);
  ASSERT_EQ(outcome.state, ApplyState::Applied)
      << std::string(outcome.refusal.begin(), outcome.refusal.end());
  List(next);
  auto moved = Agent(next);
  ASSERT_TRUE(Eventually([&] { return moved->Connect() == device::kConnected; }));
  EXPECT_EQ(moved->Login(u"admin", u"n3wpass"), device::kLoginAccepted);
}

TEST_F(OnvifAgentTest, AFactoryNewCameraGetsItsFirstAdministrator) {
  Start({"--onvif-factory-state"});
  auto agent = Connected();
  EXPECT_EQ(agent->LoginState(), device::kAdministratorLoginExpected);
  EXPECT_TRUE(agent->FactoryNew());
  // Before a login the ID is not told, even with no user yet: the login proves it.
  EXPECT_EQ(agent->GetStrParam(u"SysAdminID"), u"");
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NotLoggedIn);
  ASSERT_EQ(agent->Login(u"", u""), device::kLoginAccepted);
  EXPECT_EQ(agent->GetStrParam(u"SysAdminID"), u"");
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::Answered);
  // An account with no password cannot be the first administrator.
  EXPECT_FALSE(agent->Restart(1, 0));
  EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::NotApplied);
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"no user yet"))
      << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());

  EXPECT_TRUE(agent->SetParam(u"SysAdminID", u"boss"));
  EXPECT_TRUE(agent->SetParam(u"SysAdminPassword", u"s3cret"));
  agent->AllowPasswordsInClear(true); // as the summary asks: the camera has no HTTPS
  ASSERT_TRUE(agent->Restart(1, 0))
      << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());

  auto later = Agent(daemon_->CameraAddress(0));
  ASSERT_TRUE(Eventually([&] { return later->Connect() == device::kConnected; }));
  EXPECT_EQ(later->LoginState(), device::kAdministratorLoginExpected);
  EXPECT_FALSE(later->FactoryNew());
  EXPECT_EQ(later->Login(u"boss", u"wrong"), device::kLoginRejected);
  ASSERT_EQ(later->Login(u"boss", u"s3cret"), device::kLoginAccepted);
  EXPECT_EQ(later->GetStrParam(u"SysAdminID"), u"boss");
}

// Values refused before anything is sent, each with its reason.
TEST_F(OnvifAgentTest, RefusesWhatOnvifCannotCarryWithAReason) {
  Start({"--onvif"});
  auto agent = Connected();
  EXPECT_FALSE(agent->SetParam(u"SysIPAddress", u"127.0.0.9"));
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NotLoggedIn);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  struct Case {
    std::u16string_view name;
    std::u16string_view value;
    std::u16string_view reason;
  };
  const Case cases[] = {
      {u"SysIPAddress", u"127.0.0", u"not an IPv4 address"},
      {u"SysSubnetMask", u"255.0.255.0", u"not a subnet mask"},
      {u"SysDefaultGateway", u"gateway", u"not an IPv4 address"},
      {u"SysAdminPassword", u"ninechars", u"more than 8 characters"},
      {u"SysAdminPassword", u"", u"empty"},
      {u"SysAdminID", u"thirteenchars", u"more than 12 characters"},
      {u"SysAdminID", u"other", u"keeps its name"},
      {u"WlanESSID", u"net", u"no wireless interface"},
      {u"DeviceText", u"x", u"ONVIF cannot carry DeviceText"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(agent->SetParam(c.name, c.value)) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(agent->LastOutcome(), CallOutcome::Refused);
    EXPECT_TRUE(Contains(agent->LastRefusal(), c.reason))
        << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());
  }
  EXPECT_FALSE(agent->SetParam(u"SysIPAssignment", int16_t{0}));
  EXPECT_FALSE(agent->SetParam(u"WlanChannel", int16_t{6}));
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"no wireless interface"));
  EXPECT_EQ(agent->GetIntParam(u"WlanMode"), 0);
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::Refused);
  EXPECT_EQ(agent->GetStrParam(u"WlanWEPKey"), u"");
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::Refused);
}

// The camera's own refusal: nothing changed yet tells it as not applied;
// after a step the camera took, what holds is unknown.
TEST_F(OnvifAgentTest, ACameraRefusalStopsTheApplyAndSaysWhatIsTrue) {
  Start({"--onvif"});
  struct Case {
    const char* gateway; // nullptr: unchanged
    ApplyState state;
    CallOutcome outcome;
  };
  for (const Case& c : {Case{nullptr, ApplyState::NotApplied, CallOutcome::Refused},
                        Case{"127.0.0.2", ApplyState::Unknown, CallOutcome::NoAnswer}}) {
    auto agent = Connected();
    ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
    if (c.gateway != nullptr) {
      EXPECT_TRUE(agent->SetParam(u"SysDefaultGateway", U(c.gateway)));
    }
    EXPECT_TRUE(agent->SetParam(u"SysIPAddress", u"127.255.255.255"));
    EXPECT_FALSE(agent->Restart(1, 0));
    EXPECT_EQ(agent->ConfirmLastRestart(), c.state);
    EXPECT_EQ(agent->LastOutcome(), c.outcome);
    EXPECT_TRUE(Contains(agent->LastRefusal(), u"network or broadcast address"))
        << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());
  }
  // The camera still answers at its address, with its password.
  auto agent = Connected();
  EXPECT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  EXPECT_EQ(agent->GetStrParam(u"SysIPAddress"), U(daemon_->CameraAddress(0)));
}

TEST_F(OnvifAgentTest, PinsTheCertificateOnFirstUseAndRefusesAChangedOne) {
  Start({"--onvif"}, true);
  auto agent = Connected();
  EXPECT_FALSE(agent->PasswordsInClear());
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  // Pinned under each of its names, the same certificate.
  std::ifstream pins(pinsDir_ + "/onvif-pins");
  std::map<std::string, std::string> pinned;
  for (std::string name, print; pins >> name >> print;) {
    if (!print.starts_with("digest=")) {
      pinned[name] = print;
    }
  }
  ASSERT_EQ(pinned.size(), 2u);
  EXPECT_EQ(pinned["urn:uuid:test-camera-0"], pinned["ip:" + daemon_->CameraAddress(0)]);

  // The same certificate again, by another agent: still taken.
  auto again = Connected();
  EXPECT_EQ(again->Login(u"admin", u"admin"), device::kLoginAccepted);

  // Where no pin can be kept, nothing is sent.
  auto unkept =
      std::make_unique<OnvifDeviceAgent>(std::vector<device::DiscoveryTarget>{daemon_->Target()},
                                         directory_, CertificatePins("/dev/null/onvif-pins"));
  unkept->TargetIp(U(daemon_->CameraAddress(0)));
  EXPECT_EQ(unkept->Connect(), device::kConnectFailed);
  EXPECT_TRUE(Contains(unkept->LastRefusal(), u"could not be pinned"));

  // The camera comes back with a new certificate.
  daemon_->Kill();
  std::filesystem::remove(daemon_->stateDir() + "/onvif-tls.pem");
  daemon_->Start();
  auto changed = Agent(daemon_->CameraAddress(0));
  EXPECT_EQ(changed->Connect(), device::kConnectFailed);
  EXPECT_EQ(changed->LastOutcome(), CallOutcome::Refused);
  EXPECT_TRUE(Contains(changed->LastRefusal(), u"certificate has changed"))
      << std::string(changed->LastRefusal().begin(), changed->LastRefusal().end());
  EXPECT_NE(changed->Login(u"admin", u"admin"), device::kLoginAccepted);
  EXPECT_TRUE(Contains(changed->LastRefusal(), u"certificate has changed"));
}

// A camera pinned over HTTPS that now offers only HTTP is refused as one
// with a changed certificate is, and the refusal says what changed.
TEST_F(OnvifAgentTest, RefusesACameraThatHadHttpsAndNowOffersOnlyHttp) {
  Start({"--onvif"}, true);
  ASSERT_EQ(Connected()->Login(u"admin", u"admin"), device::kLoginAccepted);
  https_ = false;
  List(daemon_->CameraAddress(0));
  auto downgraded = Agent(daemon_->CameraAddress(0));
  EXPECT_EQ(downgraded->Connect(), device::kConnectFailed);
  EXPECT_EQ(downgraded->LastOutcome(), CallOutcome::Refused);
  EXPECT_TRUE(Contains(downgraded->LastRefusal(), u"offered HTTPS when it was first seen"))
      << std::string(downgraded->LastRefusal().begin(), downgraded->LastRefusal().end());
  EXPECT_NE(downgraded->Login(u"admin", u"admin"), device::kLoginAccepted);
}

TEST_F(OnvifAgentTest, PasswordsTravelInClearOnlyWithoutHttps) {
  Start({"--onvif-only"});
  auto listed = Connected();
  EXPECT_TRUE(listed->PasswordsInClear());
  EXPECT_EQ(listed->DeviceKind(), device::DeviceProtocol::Onvif);
  directory_->clear();
  EXPECT_TRUE(Agent(daemon_->CameraAddress(0))->PasswordsInClear());
}

// No camera at an address inside the searched networks, and an address
// outside them, which is never contacted.
TEST_F(OnvifAgentTest, ConnectTellsNoAnswer) {
  Start({"--onvif"});
  auto absent = Agent(daemon_->SpareAddress(3));
  EXPECT_EQ(absent->Connect(), device::kConnectFailed);
  EXPECT_EQ(absent->LastOutcome(), CallOutcome::NoAnswer);
  EXPECT_EQ(absent->Login(u"admin", u"admin"), device::kLoginStateUnknown);
  auto outside = Agent("192.0.2.7");
  EXPECT_FALSE(outside->InsideSearchedNetworks(u"192.0.2.7"));
  EXPECT_EQ(outside->Connect(), device::kConnectFailed);
  EXPECT_TRUE(Contains(outside->LastRefusal(), u"outside this computer's networks"));
}

TEST_F(OnvifAgentTest, ListsTheDirectorysCameras) {
  Start({"--onvif"}, false, 2);
  List(daemon_->CameraAddress(1), 1);
  List(daemon_->CameraAddress(0), 0);
  (*directory_)[asio::ip::make_address_v4(daemon_->CameraAddress(0))].mac =
      qzr::protocol::Mac{0, 0x11, 0x22, 0x33, 0x44, 0x55};
  (*directory_)[asio::ip::make_address_v4(daemon_->CameraAddress(0))].text = "Maker Model";
  auto agent = Agent(daemon_->CameraAddress(0));
  agent->Search();
  ASSERT_EQ(agent->DeviceCount(), 2);
  agent->DeviceIndex(0);
  EXPECT_EQ(agent->DeviceIp(), U(daemon_->CameraAddress(0)));
  EXPECT_EQ(agent->DeviceMac(), u"0.17.34.51.68.85");
  EXPECT_EQ(agent->DeviceText(), u"Maker Model");
  agent->DeviceIndex(1);
  EXPECT_EQ(agent->DeviceIp(), U(daemon_->CameraAddress(1)));
  EXPECT_EQ(agent->DeviceMac(), u"");
}

} // namespace
