// The network agent against a real qzr-camd on loopback.
#include <gtest/gtest.h>

#include <chrono>

#include "DaemonProcess.h"
#include "device/NetworkDeviceAgent.h"

namespace {

using qzr::device::NetworkDeviceAgent;

constexpr int32_t kWirelessBit = 1 << 29;

class AgentTest : public testing::Test {
protected:
  void StartDaemon(int cameras, std::vector<std::string> extraArguments = {}) {
    DaemonProcess::Options options;
    options.cameras = cameras;
    options.extraArguments = std::move(extraArguments);
    daemon_ = std::make_unique<DaemonProcess>(std::move(options));
    agent_ = std::make_unique<NetworkDeviceAgent>(
        std::vector<qzr::device::DiscoveryTarget>{daemon_->Target()});
  }

  // Searches and points the configuration connection at camera n of the list.
  void Target(int n) {
    agent_->Search();
    agent_->DeviceIndex(n);
    agent_->TargetIp(agent_->DeviceIp());
    agent_->TargetMac(agent_->DeviceMac());
    agent_->TargetPort(8481);
  }

  int IndexOf(const std::u16string& ip) {
    for (int i = 0; i < agent_->DeviceCount(); ++i) {
      agent_->DeviceIndex(i);
      if (agent_->DeviceIp() == ip) {
        return i;
      }
    }
    return -1;
  }

  static std::u16string U(const std::string& text) { return {text.begin(), text.end()}; }

  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<NetworkDeviceAgent> agent_;
};

TEST_F(AgentTest, SearchListsEveryCameraInAddressOrder) {
  StartDaemon(5);
  agent_->Search();
  ASSERT_EQ(agent_->DeviceCount(), 5);
  for (int i = 0; i < 5; ++i) {
    agent_->DeviceIndex(i);
    EXPECT_EQ(agent_->DeviceIp(), U(daemon_->CameraAddress(i)));
    EXPECT_EQ(agent_->DeviceMac(), U("2.81.90.0.0." + std::to_string(i)));
    EXPECT_EQ(agent_->DeviceSubnetMask(), u"255.0.0.0");
    EXPECT_EQ(agent_->DeviceGateway(), u"127.0.0.1");
  }
  agent_->DeviceIndex(1);
  EXPECT_EQ(agent_->DeviceText(), u"QZR-5500W");
}

// Fixed seeds for the daemon's choice of lost datagrams, so that a failure
// can be replayed with the seed it names.
TEST_F(AgentTest, EveryCameraIsFoundDespiteLostDatagrams) {
  for (const char* seed : {"1", "22"}) {
    SCOPED_TRACE(std::string("qzr-camd --drop-rate 0.05 --seed ") + seed);
    StartDaemon(40, {"--drop-rate", "0.05", "--seed", seed});
    for (int round = 0; round < 5; ++round) {
      agent_->Search();
      EXPECT_EQ(agent_->DeviceCount(), 40) << "round " << round;
    }
  }
}

TEST_F(AgentTest, ReadsOnlyWhatTheFirstPageNeedsBeforeLoginAndRefusesWrites) {
  StartDaemon(2);
  Target(1);
  ASSERT_EQ(agent_->Connect(), 1);
  EXPECT_EQ(agent_->Connect(), 1); // may be repeated while connected
  EXPECT_EQ(agent_->GetStrParam(u"SysAdminID"), u"admin");
  EXPECT_NE(agent_->GetIntParam(u"DeviceType") & kWirelessBit, 0);
  EXPECT_EQ(agent_->GetStrParam(u"SysAdminPassword"), u"");
  for (const char16_t* name : {u"WlanWEPKey", u"WlanESSID", u"SysIPAddress"}) {
    EXPECT_EQ(agent_->GetStrParam(name), u"");
    EXPECT_EQ(agent_->LastOutcome(), qzr::device::CallOutcome::NotLoggedIn);
  }
  EXPECT_EQ(agent_->GetIntParam(u"WlanChannel"), 0);
  EXPECT_EQ(agent_->LastOutcome(), qzr::device::CallOutcome::NotLoggedIn);
  EXPECT_FALSE(agent_->SetParam(u"SysAdminID", u"intruder"));
  EXPECT_NE(agent_->LastRefusal().find(u"logged in"), std::u16string::npos);
  EXPECT_FALSE(agent_->SetNetwork(u"127.0.0.99", u"255.0.0.0", u""));
  EXPECT_FALSE(agent_->Restart(1, 0));
}

TEST_F(AgentTest, LoginIsCheckedByTheCamera) {
  StartDaemon(1);
  Target(0);
  ASSERT_EQ(agent_->Connect(), 1);
  EXPECT_EQ(agent_->LoginState(), 2);
  // Each answered login start is one guess; after each failure the next
  // start waits longer: 200, 400 and 800 ms.
  const auto before = std::chrono::steady_clock::now();
  for (const char16_t* guess : {u"wrong", u"wrong2", u"wrong3", u"wrong4"}) {
    EXPECT_EQ(agent_->Login(u"admin", guess), 2);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1400));
  EXPECT_EQ(agent_->Login(u"someone", u"admin"), 2);
  EXPECT_EQ(agent_->Login(u"admin", u"admin"), 3);
  EXPECT_TRUE(agent_->SetParam(u"SysIPAssignment", int16_t{1}));
  // A failed login replaces the accepted one.
  EXPECT_EQ(agent_->Login(u"admin", u"wrong"), 2);
  EXPECT_FALSE(agent_->SetParam(u"SysIPAssignment", int16_t{1}));
}

TEST_F(AgentTest, RefusesUnknownNamesWrongTypesAndBadValues) {
  StartDaemon(1);
  Target(0);
  ASSERT_EQ(agent_->Connect(), 1);
  ASSERT_EQ(agent_->Login(u"admin", u"admin"), 3);
  EXPECT_FALSE(agent_->SetParam(u"NoSuchThing", int16_t{1}));
  EXPECT_FALSE(agent_->SetParam(u"WlanMode", int16_t{1})); // the wired model has no wireless
  EXPECT_FALSE(agent_->SetParam(u"SysIPAddress", int16_t{1}));
  EXPECT_FALSE(agent_->SetParam(u"SysIPAddress", u"300.1.1.1"));
  EXPECT_FALSE(agent_->SetNetwork(u"1.2.3", u"255.0.0.0", u""));
  EXPECT_NE(agent_->LastRefusal().find(u"\"1.2.3\" is not an IPv4 address"), std::u16string::npos);
}

TEST_F(AgentTest, RestartAppliesStagedWritesAndTheCameraMoves) {
  StartDaemon(2);
  Target(1);
  ASSERT_EQ(agent_->Connect(), 1);
  ASSERT_EQ(agent_->Login(u"admin", u"admin"), 3);
  const std::string moved = daemon_->SpareAddress(1);
  ASSERT_TRUE(agent_->SetParam(u"SysAdminPassword", u"n3w_pass"));
  ASSERT_TRUE(agent_->SetParam(u"WlanMode", int16_t{2}));
  ASSERT_TRUE(agent_->SetParam(u"WlanESSID", u"Caf\u00E9 net"));
  ASSERT_TRUE(agent_->SetParam(u"WlanChannel", int16_t{11}));
  ASSERT_TRUE(agent_->SetParam(u"WlanWEPKeyHEX", u"0123456789"));
  ASSERT_TRUE(agent_->SetParam(u"WlanWEPFlag", int16_t{256}));
  ASSERT_TRUE(agent_->SetParam(u"SysIPAddress", U(moved)));
  // Nothing changes before the restart.
  EXPECT_EQ(agent_->GetIntParam(u"WlanChannel"), 6);
  ASSERT_TRUE(agent_->Restart(1, 0));
  ASSERT_TRUE(AwaitCameraAt(moved));

  agent_->Search();
  const int index = IndexOf(U(moved));
  ASSERT_GE(index, 0);
  Target(index);
  ASSERT_EQ(agent_->Connect(), 1);
  EXPECT_EQ(agent_->Login(u"admin", u"admin"), 2);
  ASSERT_EQ(agent_->Login(u"admin", u"n3w_pass"), 3);
  EXPECT_EQ(agent_->GetIntParam(u"WlanMode"), 2);
  EXPECT_EQ(agent_->GetStrParam(u"WlanESSID"), u"Caf\u00E9 net");
  EXPECT_EQ(agent_->GetIntParam(u"WlanChannel"), 11);
  EXPECT_EQ(agent_->GetStrParam(u"WlanWEPKeyHEX"), u"0123456789");
  EXPECT_EQ(agent_->GetIntParam(u"WlanWEPFlag"), 256);
}

TEST_F(AgentTest, ASessionThatEndsWithoutRestartChangesNothing) {
  StartDaemon(1);
  Target(0);
  ASSERT_EQ(agent_->Connect(), 1);
  ASSERT_EQ(agent_->Login(u"admin", u"admin"), 3);
  ASSERT_TRUE(agent_->SetParam(u"SysAdminID", u"other"));
  agent_ = std::make_unique<NetworkDeviceAgent>(
      std::vector<qzr::device::DiscoveryTarget>{daemon_->Target()});
  Target(0);
  ASSERT_EQ(agent_->Connect(), 1);
  EXPECT_EQ(agent_->GetStrParam(u"SysAdminID"), u"admin");
}

// An empty password, or a network name of more than 32 bytes, is refused as
// a value; the refusal discards what the attempt had staged.
TEST_F(AgentTest, AnEmptyPasswordOrALongNetworkNameIsRefused) {
  StartDaemon(2);
  Target(1);
  ASSERT_EQ(agent_->Connect(), 1);
  ASSERT_EQ(agent_->Login(u"admin", u"admin"), 3);
  EXPECT_FALSE(agent_->SetParam(u"WlanESSID", std::u16string(40, u'n')));
  EXPECT_EQ(agent_->LastOutcome(), qzr::device::CallOutcome::Refused);
  EXPECT_NE(agent_->LastRefusal().find(u"32 bytes"), std::u16string::npos);
  ASSERT_TRUE(agent_->SetParam(u"WlanESSID", std::u16string(32, u'n')));
  ASSERT_TRUE(agent_->SetParam(u"SysAdminID", u"other"));
  EXPECT_FALSE(agent_->SetParam(u"SysAdminPassword", u""));
  EXPECT_EQ(agent_->LastOutcome(), qzr::device::CallOutcome::Refused);
  EXPECT_NE(agent_->LastRefusal().find(u"1 to 8 characters"), std::u16string::npos);
  // Only what is written after the refusal is applied.
  const std::string moved = daemon_->SpareAddress(2);
  ASSERT_TRUE(agent_->SetParam(u"SysIPAddress", U(moved)));
  ASSERT_TRUE(agent_->Restart(1, 0));
  ASSERT_TRUE(AwaitCameraAt(moved));
  agent_->Search();
  Target(IndexOf(U(moved)));
  ASSERT_EQ(agent_->Connect(), 1);
  EXPECT_EQ(agent_->Login(u"admin", u""), 2);
  ASSERT_EQ(agent_->Login(u"admin", u"admin"), 3);
  EXPECT_EQ(agent_->GetStrParam(u"WlanESSID"), u"");
}

TEST_F(AgentTest, ACameraThatDoesNotAnswerIsRepairedByMac) {
  StartDaemon(2, {"--silent", "1"});
  Target(1);
  EXPECT_EQ(agent_->Connect(), 0);
  EXPECT_EQ(agent_->LoginState(), 2);
  EXPECT_EQ(agent_->Login(u"admin", u"bad"), 2);
  EXPECT_FALSE(agent_->SetNetwork(u"127.0.0.1", u"255.0.0.0", u""));
  ASSERT_EQ(agent_->Login(u"admin", u"admin"), 3);
  EXPECT_FALSE(agent_->SetNetwork(u"127.0.0", u"255.0.0.0", u""));
  const std::string repaired = daemon_->SpareAddress(7);
  const std::string gateway = daemon_->Target().route.to.address().to_string();
  EXPECT_FALSE(agent_->SetNetwork(U(repaired), u"255.255.255.0", u"127.0.0.1")); // off its subnet
  EXPECT_NE(agent_->LastRefusal().find(u"gateway"), std::u16string::npos);
  ASSERT_TRUE(agent_->SetNetwork(U(repaired), u"255.255.255.0", U(gateway)));
  ASSERT_TRUE(agent_->Restart(1, 0));
  ASSERT_TRUE(AwaitCameraAt(repaired));

  agent_->Search();
  const int index = IndexOf(U(repaired));
  ASSERT_GE(index, 0);
  EXPECT_EQ(agent_->DeviceSubnetMask(), u"255.255.255.0");
  Target(index);
  EXPECT_EQ(agent_->Connect(), 1);
}

TEST_F(AgentTest, ConnectsOnlyInsideTheSearchedNetworks) {
  StartDaemon(2, {"--camera-address", "0=192.168.0.20"});
  Target(1); // listed after the loopback camera: the order is by address
  EXPECT_EQ(agent_->DeviceIp(), u"192.168.0.20");
  EXPECT_EQ(agent_->Connect(), 0);
  // An instance that never searched connects inside its targets' networks.
  NetworkDeviceAgent configuration({daemon_->Target()});
  configuration.TargetIp(U(daemon_->CameraAddress(1)));
  EXPECT_EQ(configuration.Connect(), 1);
  configuration.TargetIp(u"10.0.0.1");
  EXPECT_EQ(configuration.Connect(), 0);
}

} // namespace
