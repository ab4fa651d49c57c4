// The one agent over QZR and ONVIF cameras: the merge of both searches, and
// which agent each configuration call goes to.
#include <gtest/gtest.h>

#include "DaemonProcess.h"
#include "device/MixedDeviceAgent.h"
#include "device/onvif/WsDiscovery.h"
#include "support/FakeAgent.h"

namespace {

using qzr::device::DeviceProtocol;
using qzr::device::FoundCamera;
using qzr::device::MergeSearches;
using qzr::device::MixedDeviceAgent;
using qzr::device::onvif::OnvifCamera;
using qzr::device::onvif::OnvifDirectory;
using qzr::protocol::Mac;

constexpr Mac kMacA = {2, 0x51, 0x5a, 0, 0, 1};
constexpr Mac kMacB = {2, 0x51, 0x5a, 0, 0, 2};
constexpr Mac kMacC = {0x00, 0x12, 0x34, 0, 0, 3};

asio::ip::address_v4 At(const char* address) {
  return asio::ip::make_address_v4(address);
}

FoundCamera Qzr(const char* address, Mac mac) {
  FoundCamera camera;
  camera.address = At(address);
  camera.mac = mac;
  return camera;
}

OnvifCamera Onvif(const char* endpoint, const char* address, std::optional<Mac> mac) {
  OnvifCamera camera;
  camera.endpointReference = endpoint;
  camera.address = At(address);
  camera.mac = mac;
  return camera;
}

TEST(MixedAgentTest, ACameraAnsweringBothIsListedOnceAsQzrAndTheOthersJoinInAddressOrder) {
  const std::vector<FoundCamera> qzr = {Qzr("10.0.0.5", kMacA), Qzr("10.0.0.9", kMacB)};
  const std::vector<OnvifCamera> onvif = {
      Onvif("urn:uuid:z", "192.168.0.20", std::nullopt), // another subnet, MAC unknown
      Onvif("urn:uuid:a", "10.0.0.6", kMacA),            // camera A by its other address
      Onvif("urn:uuid:b", "10.0.0.9", std::nullopt),     // camera B at its address
      Onvif("urn:uuid:c", "10.0.0.7", kMacC),
      Onvif("urn:uuid:d", "10.0.0.7", std::nullopt), // two at one address: by identity
  };
  OnvifDirectory directory = {{At("10.9.9.9"), Onvif("urn:uuid:old", "10.9.9.9", {})}};
  const auto merged = MergeSearches(qzr, onvif, directory);

  const std::vector<std::tuple<std::string, DeviceProtocol, Mac>> expected = {
      {"10.0.0.5", DeviceProtocol::Qzr, kMacA},       {"10.0.0.7", DeviceProtocol::Onvif, Mac{}},
      {"10.0.0.7", DeviceProtocol::Onvif, kMacC},     {"10.0.0.9", DeviceProtocol::Qzr, kMacB},
      {"192.168.0.20", DeviceProtocol::Onvif, Mac{}},
  };
  ASSERT_EQ(merged.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(merged[i].address.to_string(), std::get<0>(expected[i]));
    EXPECT_EQ(merged[i].protocol, std::get<1>(expected[i]));
    EXPECT_EQ(merged[i].mac, std::get<2>(expected[i]));
  }
  // The directory holds the ONVIF-only cameras of this search alone.
  ASSERT_EQ(directory.size(), 2u);
  EXPECT_EQ(directory.at(At("10.0.0.7")).endpointReference, "urn:uuid:c");
  EXPECT_EQ(directory.at(At("192.168.0.20")).endpointReference, "urn:uuid:z");
}

// A free UDP port on loopback for a simulator's WS-Discovery socket.
uint16_t FreePort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

std::unique_ptr<DaemonProcess> Daemon(const std::string& face, uint16_t discoveryPort,
                                      const std::string& firstMac) {
  DaemonProcess::Options options;
  options.cameras = 2;
  options.extraArguments = {face,
                            "--first-mac",
                            firstMac,
                            "--onvif-port",
                            "8080",
                            "--onvif-https-port",
                            "0",
                            "--onvif-discovery-port",
                            std::to_string(discoveryPort)};
  return std::make_unique<DaemonProcess>(std::move(options));
}

std::u16string U(const std::string& text) {
  return {text.begin(), text.end()};
}

// Two simulators on loopback: cameras with both faces, and cameras of another
// make that speak ONVIF alone. The ONVIF agent is a recording fake.
class MixedAgentSearchTest : public testing::Test {
protected:
  void SetUp() override {
    const uint16_t bothPort = FreePort();
    const uint16_t onlyPort = FreePort();
    both_ = Daemon("--onvif", bothPort, "02:51:5A:00:00:00");
    onvifOnly_ = Daemon("--onvif-only", onlyPort, "00:12:34:00:00:00");
    auto fake = std::make_unique<FakeAgent>();
    fake->passwordsInClear = true;
    onvifAgent_ = fake.get();
    const asio::ip::address_v4 loopback = asio::ip::address_v4::loopback();
    qzr::device::AgentSetting setting;
    setting.targets = {both_->Target()};
    setting.onvifRoutes = {{{loopback, bothPort}, 0, {}}, {{loopback, onlyPort}, 0, {}}};
    setting.directory = directory_;
    agent_ = std::make_unique<MixedDeviceAgent>(setting, std::move(fake));
  }

  std::unique_ptr<DaemonProcess> both_;
  std::unique_ptr<DaemonProcess> onvifOnly_;
  std::shared_ptr<OnvifDirectory> directory_ = std::make_shared<OnvifDirectory>();
  FakeAgent* onvifAgent_ = nullptr;
  std::unique_ptr<MixedDeviceAgent> agent_;
};

TEST_F(MixedAgentSearchTest, OneSearchListsBothKindsAndTellsWhichProtocolEachSpeaks) {
  agent_->Search();
  ASSERT_EQ(agent_->DeviceCount(), 4);
  const std::vector<std::pair<std::string, DeviceProtocol>> expected = {
      {both_->CameraAddress(0), DeviceProtocol::Qzr},
      {both_->CameraAddress(1), DeviceProtocol::Qzr},
      {onvifOnly_->CameraAddress(0), DeviceProtocol::Onvif},
      {onvifOnly_->CameraAddress(1), DeviceProtocol::Onvif}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The blocks of the two simulators may come in either order.
    const auto row = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
      agent_->DeviceIndex(i);
      return U(e.first) == agent_->DeviceIp();
    });
    ASSERT_NE(row, expected.end());
    EXPECT_EQ(agent_->DeviceKind(), row->second);
    EXPECT_FALSE(agent_->DeviceMac().empty()); // an ONVIF camera's from its scope here
    EXPECT_EQ(agent_->DeviceSubnetMask().empty(), row->second == DeviceProtocol::Onvif);
    EXPECT_FALSE(agent_->DeviceText().empty());
  }
  EXPECT_EQ(directory_->size(), 2u);
}

// The address check asks one address: a QZR camera by its answer to a search
// that ends there, an ONVIF camera the search listed by its device service;
// the list stays as it is.
TEST_F(MixedAgentSearchTest, CameraAtFindsEitherKindAndLeavesTheList) {
  agent_->Search();
  ASSERT_EQ(agent_->DeviceCount(), 4);
  agent_->DeviceIndex(2);
  const std::u16string third = agent_->DeviceMac();
  EXPECT_EQ(agent_->CameraAt(U(both_->CameraAddress(1))), u"2.81.90.0.0.1");
  EXPECT_EQ(agent_->CameraAt(U(onvifOnly_->CameraAddress(0))), u"0.18.52.0.0.0");
  EXPECT_EQ(agent_->CameraAt(U(both_->SpareAddress(5))), std::nullopt);
  EXPECT_EQ(agent_->CameraAt(u"299.1.1.1"), std::nullopt);
  EXPECT_EQ(agent_->DeviceCount(), 4);
  EXPECT_EQ(agent_->DeviceMac(), third);
  // An ONVIF camera that went away no longer answers there.
  onvifOnly_->Kill();
  EXPECT_EQ(agent_->CameraAt(U(onvifOnly_->CameraAddress(0))), std::nullopt);
}

TEST_F(MixedAgentSearchTest, ConfigurationGoesToTheOnvifAgentOnlyForAnOnvifOnlyCamera) {
  agent_->Search();
  std::u16string onvifMac;
  for (int i = 0; i < agent_->DeviceCount(); ++i) {
    agent_->DeviceIndex(i);
    if (agent_->DeviceIp() == U(onvifOnly_->CameraAddress(1))) {
      onvifMac = agent_->DeviceMac();
    }
  }
  ASSERT_FALSE(onvifMac.empty());

  // A camera with both faces: through QZR.
  agent_->TargetIp(U(both_->CameraAddress(0)));
  agent_->TargetPort(8481);
  EXPECT_EQ(agent_->Connect(), 1);
  EXPECT_FALSE(agent_->PasswordsInClear());
  EXPECT_EQ(std::count(onvifAgent_->calls.begin(), onvifAgent_->calls.end(), "Connect"), 0);

  // An ONVIF-only camera, by address and by MAC alone.
  for (const bool byAddress : {true, false}) {
    SCOPED_TRACE(byAddress);
    onvifAgent_->calls.clear();
    agent_->TargetIp(byAddress ? U(onvifOnly_->CameraAddress(1)) : u"");
    agent_->TargetMac(onvifMac);
    EXPECT_EQ(agent_->Connect(), 1);
    EXPECT_EQ(agent_->Login(u"admin", u"pw"), 3);
    EXPECT_TRUE(agent_->PasswordsInClear());
    EXPECT_EQ(onvifAgent_->calls.back(), "Login=admin,pw");
  }
  // Whether an address is searched does not depend on the kind.
  EXPECT_TRUE(agent_->InsideSearchedNetworks(U(onvifOnly_->CameraAddress(0))));
  EXPECT_FALSE(agent_->InsideSearchedNetworks(u"192.168.0.20"));
}

} // namespace
