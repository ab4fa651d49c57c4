// The agent's side of WS-Discovery: what an answer tells of a camera, where
// the probes go, and a search of the real qzr-camd's ONVIF cameras.
#include <gtest/gtest.h>

#include <set>

#include "DaemonProcess.h"
#include "device/NeighbourTable.h"
#include "device/onvif/WsDiscovery.h"
#include "onvif/Discovery.h"
#include "onvifwire/DiscoverySamples.h"

namespace {

using namespace qzr::device::onvif;
namespace camera = qzr::camd::onvif::discovery;
using asio::ip::make_address_v4;
using qzr::protocol::Mac;

using onvif_wire_test::Answer;
using onvif_wire_test::TargetAt;

TEST(WsDiscoveryTest, TheMacComesFromTheMacAddressScopeInAnyUsualNotation) {
  const std::string prefix = "onvif://www.onvif.org/MacAddress/";
  const Mac mac = {0x02, 0x51, 0x5a, 0x00, 0x00, 0x07};
  // The same MAC written with hyphens, with colons in upper case, with no separators, and with
  // colons percent-encoded as %3A is read in each notation; five octets, or an octet holding a
  // non-hex digit, yield nothing.
  const std::vector<std::pair<std::string, std::optional<Mac>>> cases = {
      {"02-51-5a-00-00-07", mac},
      {"02:51:5A:00:00:07", mac},
      {"02515a000007", mac},
      {"02%3A51%3A5A%3A00%3A00%3A07", mac},
      {"02-51-5a-00-00", std::nullopt},
      {"02-51-5a-00-00-0g", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    // The MacAddress scope follows an unrelated name scope, so the search must look past other
    // scopes.
    EXPECT_EQ(MacScope({"onvif://www.onvif.org/name/X", prefix + value}), expected) << value;
  }
  // Without a MacAddress scope there is no MAC.
  EXPECT_EQ(MacScope({"onvif://www.onvif.org/name/X"}), std::nullopt);
}

TEST(WsDiscoveryTest, TheDescriptionComesFromScopesAndTheAddressesFromTheAnswersSource) {
  // The sample target's scopes give its full description; a hardware scope alone gives just the
  // model, and a type scope alone gives nothing.
  EXPECT_EQ(DescriptionOf(TargetAt("10.0.0.5", "").scopes), "Lobby Cam XY-1");
  EXPECT_EQ(DescriptionOf({"onvif://www.onvif.org/hardware/XY-1"}), "XY-1");
  EXPECT_EQ(DescriptionOf({"onvif://www.onvif.org/type/video_encoder"}), "");

  // A camera is who answered: its addresses at the answer's source, else
  // every usable one moved there; never another host.
  const auto source = make_address_v4("10.0.0.5");
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"http://10.0.0.5/onvif/device_service", "https://10.0.0.6:443/onvif/device_service",
        "https://10.0.0.5:443/x"},
       {"http://10.0.0.5/onvif/device_service", "https://10.0.0.5:443/x"}},
      {{"https://192.0.2.66/onvif/device_service"}, {"https://10.0.0.5/onvif/device_service"}},
      {{"http://127.0.0.1:8080", "http://cam.local/onvif", "http://[fe80::1]/onvif",
        "http://169.254.3.4/onvif", "http://0.0.0.0/onvif", "ftp://10.0.0.5/", "10.0.0.5"},
       {"http://10.0.0.5:8080", "http://10.0.0.5/onvif"}},
      {{}, {}},
  };
  for (const auto& [xaddrs, expected] : cases) {
    EXPECT_EQ(XAddrsAt(xaddrs, source), expected) << (xaddrs.empty() ? "" : xaddrs[0]);
  }
}

TEST(WsDiscoveryTest, AnswersCountOnlyForOurProbesAndMergeOnlyFromTheSameSource) {
  // Only answers relating to these two probe message IDs are accepted, with the exception of
  // answers that name no probe.
  ProbeMatchSet set({"urn:uuid:probe1", "urn:uuid:probe2"});
  auto answer = [](const std::string& relatesTo, const camera::Target& target,
                   const std::string& source, unsigned interface) {
    return ProbeAnswer{*ReadProbeMatches(Answer(relatesTo, target)), make_address_v4(source),
                       interface};
  };
  camera::Target second = TargetAt("10.0.0.6", "urn:uuid:b");
  second.scopes = {"onvif://www.onvif.org/name/Other"};
  camera::Target secondMoreAddresses = second;
  secondMoreAddresses.xaddrs.push_back("http://10.1.0.6/onvif/device_service");
  camera::Target noIpv4 = TargetAt("10.0.0.7", "urn:uuid:c");
  noIpv4.xaddrs = {"http://cam.local/onvif/device_service"};

  // An answer relating to someone else's probe is not taken.
  EXPECT_FALSE(
      set.Take(answer("urn:uuid:someone-else", TargetAt("10.0.0.9", "urn:uuid:x"), "10.0.0.9", 2)));
  // An answer that names no probe came while ours were out: it is taken.
  ProbeMatchSet loose({"urn:uuid:probe1"});
  ProbeAnswer unnamed = answer("urn:uuid:x", TargetAt("10.0.0.9", "urn:uuid:x"), "10.0.0.9", 2);
  unnamed.matches.relatesTo.clear();
  EXPECT_TRUE(loose.Take(unnamed));
  EXPECT_TRUE(set.Take(answer("urn:uuid:probe1", second, "10.0.0.6", 3)));
  EXPECT_TRUE(
      set.Take(answer("urn:uuid:probe2", TargetAt("10.0.0.5", "urn:uuid:a"), "10.0.0.5", 2)));
  EXPECT_TRUE(set.Take(answer("urn:uuid:probe2", secondMoreAddresses, "10.0.0.6", 3)));
  // Its only address is a host name, so the camera's address becomes the answer's source,
  // 10.0.0.77.
  EXPECT_TRUE(set.Take(answer("urn:uuid:probe2", noIpv4, "10.0.0.77", 2)));
  // The same endpoint reference from elsewhere, or on another interface: another device.
  camera::Target forged = TargetAt("10.0.0.6", "urn:uuid:b");
  forged.xaddrs = {"https://10.0.0.66/onvif/device_service"};
  EXPECT_TRUE(set.Take(answer("urn:uuid:probe2", forged, "10.0.0.66", 3)));
  // The same answer as before but on interface 4 is recorded as a device of its own.
  EXPECT_TRUE(set.Take(answer("urn:uuid:probe2", second, "10.0.0.6", 4)));

  const auto& cameras = set.cameras();
  ASSERT_EQ(cameras.size(), 5u);
  EXPECT_EQ(cameras[0].endpointReference, "urn:uuid:b"); // in the order first heard
  EXPECT_EQ(cameras[0].address.to_string(), "10.0.0.6");
  EXPECT_EQ(cameras[0].interfaceIndex, 3u);
  EXPECT_EQ(cameras[0].xaddrs, (std::vector<std::string>{
                                   "http://10.0.0.6/onvif/device_service",
                                   "https://10.0.0.6:443/onvif/device_service"})); // its own only
  // second's scopes were replaced by a name alone, so it has no MAC and its text is that name.
  EXPECT_EQ(cameras[0].mac, std::nullopt);
  EXPECT_EQ(cameras[0].text, "Other");
  EXPECT_EQ(cameras[1].endpointReference, "urn:uuid:a");
  EXPECT_EQ(cameras[1].mac, (Mac{0x02, 0x51, 0x5a, 0x00, 0x00, 0x07}));
  EXPECT_EQ(cameras[1].text, "Lobby Cam XY-1");
  EXPECT_EQ(cameras[2].address.to_string(), "10.0.0.77"); // no dotted address: its source
  EXPECT_EQ(cameras[2].xaddrs, (std::vector<std::string>{"http://10.0.0.77/onvif/device_service"}));
  EXPECT_EQ(cameras[3].endpointReference, "urn:uuid:b");
  EXPECT_EQ(cameras[3].address.to_string(), "10.0.0.66");
  EXPECT_EQ(cameras[3].xaddrs,
            (std::vector<std::string>{"https://10.0.0.66/onvif/device_service"}));
  EXPECT_EQ(cameras[4].endpointReference, "urn:uuid:b");
  EXPECT_EQ(cameras[4].interfaceIndex, 4u);
}

TEST(WsDiscoveryTest, ProbesGoToTheSimulatorAloneOrToTheGroupOutOfEachSearchedInterface) {
  std::string error;
  const auto simulator = *qzr::device::ParseDiscoveryTarget("127.0.5.1:8480", error);
  const asio::ip::udp::endpoint chosen(make_address_v4("127.0.0.1"), 40000);
  // A simulator target alone sends a single probe to its host on the WS-Discovery port 3702 with
  // interface 0; the 8480 in the target does not become the probe port.
  const auto toSimulator = WsDiscoveryRoutes({simulator}, std::nullopt);
  ASSERT_EQ(toSimulator.size(), 1u);
  EXPECT_EQ(toSimulator[0].to, asio::ip::udp::endpoint(make_address_v4("127.0.5.1"), 3702));
  EXPECT_EQ(toSimulator[0].interfaceIndex, 0u);
  // A chosen endpoint replaces the simulator's destination.
  EXPECT_EQ(WsDiscoveryRoutes({simulator}, chosen)[0].to, chosen);

  using qzr::device::InterfaceAddress;
  // eth0 has two addresses and eth1 one, all /24.
  const std::vector<InterfaceAddress> interfaces = {
      {"eth0", 2, make_address_v4("10.77.0.1"), make_address_v4("255.255.255.0"), true, false,
       true},
      {"eth0", 2, make_address_v4("10.79.0.1"), make_address_v4("255.255.255.0"), true, false,
       true},
      {"eth1", 3, make_address_v4("10.78.0.1"), make_address_v4("255.255.255.0"), true, false,
       true},
  };
  const auto routes = WsDiscoveryRoutes(qzr::device::SegmentTargets(interfaces), chosen);
  // Probes go once per interface index, so eth0's second address adds no route, and the chosen
  // endpoint is ignored when interfaces are searched.
  ASSERT_EQ(routes.size(), 2u); // once per interface, the simulator setting aside
  for (const auto& route : routes) {
    EXPECT_EQ(route.to, asio::ip::udp::endpoint(make_address_v4("239.255.255.250"), 3702));
  }
  EXPECT_EQ(routes[0].interfaceIndex, 2u);
  EXPECT_EQ(routes[1].interfaceIndex, 3u);
  // eth1's route is sent from eth1's own address.
  EXPECT_EQ(routes[1].source.to_string(), "10.78.0.1");
}

TEST(WsDiscoveryTest, TheNeighbourTableGivesOnlyACompleteEntryOnTheInterface) {
  // A table in the Linux /proc/net/arp layout: one complete entry on eth0, one on eth0 with flags
  // 0x0 and an all-zero hardware address, and one complete entry on eth1.
  const std::string table =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "10.77.0.21       0x1         0x2         02:51:5a:77:00:21     *        eth0\n"
      "10.77.0.22       0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "10.78.0.21       0x1         0x2         02:51:5a:78:00:21     *        eth1\n";
  const std::vector<std::tuple<std::string, std::string, std::optional<Mac>>> cases = {
      {"10.77.0.21", "eth0", Mac{0x02, 0x51, 0x5a, 0x77, 0x00, 0x21}},
      {"10.77.0.22", "eth0", std::nullopt}, // still being resolved
      {"10.78.0.21", "eth0", std::nullopt}, // heard on another interface
      {"10.77.0.99", "eth0", std::nullopt},
  };
  for (const auto& [address, interface, expected] : cases) {
    EXPECT_EQ(qzr::device::FindInArpTable(table, make_address_v4(address), interface), expected)
        << address;
  }
}

TEST(WsDiscoveryTest, ASearchListsEveryOnvifCameraOfTheSimulatorOnce) {
  // A free port on loopback for the cameras' discovery socket.
  asio::io_context io;
  uint16_t port = 0;
  {
    // Binding port 0 makes the system choose a free port; the socket is closed at the end of the
    // block so the daemon can bind that port.
    asio::ip::udp::socket probe(io, {asio::ip::address_v4::loopback(), 0});
    port = probe.local_endpoint().port();
  }
  DaemonProcess::Options options;
  options.cameras = 4;
  // ONVIF only, with HTTP on 8080, HTTPS port 0, and discovery on the port just found.
  options.extraArguments = {
      "--onvif-only",           "--onvif-port",      "8080", "--onvif-https-port", "0",
      "--onvif-discovery-port", std::to_string(port)};
  DaemonProcess daemon(std::move(options));
  // Searches back to back, as a user pressing F5 runs them, each find every
  // camera within the answers the cameras budget for one address.
  for (int search = 1; search <= 3; ++search) {
    SCOPED_TRACE("search " + std::to_string(search));
    // Routes to the daemon's target, with the probes sent to the loopback discovery port the
    // cameras listen on.
    const auto cameras = WsSearch(
        io, WsDiscoveryRoutes({daemon.Target()},
                              asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), port)));
    ASSERT_EQ(cameras.size(), 4u);
    std::set<std::string> addresses;
    for (const OnvifCamera& found : cameras) {
      addresses.insert(found.address.to_string());
      EXPECT_TRUE(found.mac) << found.endpointReference; // from its scope on loopback
      EXPECT_FALSE(found.text.empty());
      ASSERT_EQ(found.xaddrs.size(), 1u);
      // Each camera's single service address is built from its own address and the HTTP port 8080
      // given on the command line.
      EXPECT_EQ(found.xaddrs[0],
                "http://" + found.address.to_string() + ":8080/onvif/device_service");
    }
    // Four results whose addresses are exactly the daemon's four cameras mean each camera appears
    // exactly once.
    EXPECT_EQ(addresses, (std::set<std::string>{daemon.CameraAddress(0), daemon.CameraAddress(1),
                                                daemon.CameraAddress(2), daemon.CameraAddress(3)}));
  }
}

} // namespace
