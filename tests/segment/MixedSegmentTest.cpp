// One search of QZR and ONVIF cameras on real (virtual) segments, without
// QZR_DISCOVERY: probes out of both of the computer's interfaces, although
// only one of them has a multicast route.
#include <gtest/gtest.h>

#include <net/if.h>

#include <cstdio>
#include <cstdlib>

#include "VirtualSegment.h"
#include "device/MixedDeviceAgent.h"
#include "device/protocol/MacNotation.h"
#include "support/CannotRun.h"

namespace {

using qzr::device::DeviceProtocol;
using qzr::device::FoundCamera;
using qzr::device::MixedDeviceAgent;

// The output of a command made of the test's own constants.
std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, n);
  }
  pclose(pipe);
  return output;
}

// The MAC of a namespace's eth0, as the neighbour table would hold it.
std::string LinkMac(const std::string& space) {
  const std::string line = Output("ip -n " + space + " -br link show eth0");
  const size_t at = line.find(':') - 2;
  return line.substr(at, 17);
}

struct Placed {
  const char* name;
  VirtualSegment::Camera camera;
  std::vector<std::string> arguments;
  DeviceProtocol listedAs;
  const char* heardOn; // the computer's interface
};

const std::vector<std::string> kBothFaces = {"--onvif", "--onvif-discovery-address", "0.0.0.0"};
const std::vector<std::string> kOnvifOnly = {"--onvif-only", "--onvif-discovery-address",
                                             "0.0.0.0"};

// In address order, as the list shows them.
const Placed kCameras[] = {
    {"both faces, near",
     {{{0, "10.77.0.31/24"}}, "02:51:5A:77:00:31", "10.77.0.31"},
     kBothFaces,
     DeviceProtocol::Qzr,
     "eth0"},
    {"another make, near",
     {{{0, "10.77.0.41/24"}}, "00:12:34:77:00:41", "10.77.0.41"},
     kOnvifOnly,
     DeviceProtocol::Onvif,
     "eth0"},
    {"QZR only, behind eth1",
     {{{1, "10.78.0.31/24"}}, "02:51:5A:78:00:31", "10.78.0.31"},
     {},
     DeviceProtocol::Qzr,
     "eth1"},
    {"another make, behind eth1",
     {{{1, "10.78.0.41/24"}}, "00:12:34:78:00:41", "10.78.0.41"},
     kOnvifOnly,
     DeviceProtocol::Onvif,
     "eth1"},
    {"another make, another subnet",
     {{{0, "192.168.0.41/24"}}, "00:12:34:19:00:41", "192.168.0.41"},
     kOnvifOnly,
     DeviceProtocol::Onvif,
     "eth0"},
};
constexpr int kOtherSubnet = 4;

class MixedSegmentTest : public testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = VirtualSegment::WhyUnavailable(); !why.empty()) {
      QZR_CANNOT_RUN("real-segment test: " + why);
    }
    unsetenv("QZR_DISCOVERY");
    unsetenv("QZR_ONVIF_DISCOVERY");
    segment_ =
        std::make_unique<VirtualSegment>(std::vector<std::string>{"10.77.0.1/24", "10.78.0.1/24"});
    // As on an installer's computer: one interface has the routes.
    segment_->RouteComputerMulticast(0);
    // An answer from another subnet is taken (no reverse-path check).
    Output("ip netns exec " + segment_->computerNamespace() +
           " sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.eth0.rp_filter=0");
    for (const Placed& placed : kCameras) {
      const bool onvif = !placed.arguments.empty();
      numbers_.push_back(segment_->AddCamera(placed.camera, placed.arguments, onvif));
    }
    // The camera on another subnet answers on-link, as one with no gateway
    // of its own does.
    Output("ip -n " + segment_->cameraNamespace(numbers_[kOtherSubnet]) +
           " route add default dev eth0");
    inside_ = std::make_unique<VirtualSegment::InsideComputer>(*segment_);
  }

  void TearDown() override {
    inside_.reset();
    segment_.reset();
  }

  std::unique_ptr<VirtualSegment> segment_;
  std::vector<int> numbers_;
  std::unique_ptr<VirtualSegment::InsideComputer> inside_;
};

TEST_F(MixedSegmentTest, OneSearchListsEveryCameraOnceWithItsProtocolInterfaceAndMac) {
  std::string error;
  const auto setting = qzr::device::AgentSettingFromEnvironment(error);
  ASSERT_TRUE(setting) << error;
  MixedDeviceAgent agent(*setting);
  agent.Search();
  ASSERT_EQ(agent.DeviceCount(), static_cast<int>(std::size(kCameras)));
  for (int row = 0; row < agent.DeviceCount(); ++row) {
    const Placed& placed = kCameras[row];
    SCOPED_TRACE(placed.name);
    agent.DeviceIndex(row);
    const FoundCamera& found = agent.found()[static_cast<size_t>(row)];
    EXPECT_EQ(found.address.to_string(), placed.camera.address);
    EXPECT_EQ(agent.DeviceKind(), placed.listedAs);
    EXPECT_EQ(found.interfaceIndex, if_nametoindex(placed.heardOn));
    // An ONVIF camera's MAC is its link's, from the neighbour table.
    const std::string mac =
        placed.listedAs == DeviceProtocol::Qzr
            ? placed.camera.mac
            : LinkMac(segment_->cameraNamespace(numbers_[static_cast<size_t>(row)]));
    const auto expected = qzr::protocol::ParseColonNotation(mac);
    ASSERT_TRUE(expected) << mac;
    EXPECT_EQ(found.mac, *expected) << mac;
  }
  // The camera on another subnet is listed, but outside the searched
  // networks: it cannot be configured at its address.
  EXPECT_FALSE(agent.InsideSearchedNetworks(u"192.168.0.41"));
  EXPECT_TRUE(agent.InsideSearchedNetworks(u"10.78.0.41"));
}

} // namespace
