#pragma once

#include <asio.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol/Datagram.h"
#include "device/protocol/Message.h"

// Where discovery probes go and which networks a search covers.
namespace qzr::device {

// One way of searching: where the probes go, out of which interface, and the
// network whose addresses the agent may then connect to.
struct DiscoveryTarget {
  protocol::Route route;
  asio::ip::network_v4 network;
};

// One IPv4 address of a network interface, as the system lists it.
struct InterfaceAddress {
  std::string name;
  unsigned index = 0;
  asio::ip::address_v4 address;
  asio::ip::address_v4 mask;
  bool up = false;
  bool loopback = false;
  bool broadcast = false; // a multi-access link such as Ethernet
};

// A search of a real segment: probes go to the limited broadcast address out
// of every interface that is up and can broadcast (loopback excepted), so a
// camera of any subnet on that segment hears them. Each address of an
// interface adds its network to the searched ones.
std::vector<DiscoveryTarget> SegmentTargets(const std::vector<InterfaceAddress>& interfaces);

// "address:port" with an IPv4 address and a port from 1 to 65535.
std::optional<asio::ip::udp::endpoint> ParseEndpoint(std::string_view text);

// "address:port" (QZR_DISCOVERY): probes go to that address as routed; a
// loopback address searches all of 127.0.0.0/8, any other only itself.
std::optional<DiscoveryTarget> ParseDiscoveryTarget(std::string_view text, std::string& error);

// The targets from QZR_DISCOVERY, or else the segment targets of this
// machine's interfaces. Nothing, with a reason, when the setting is invalid
// or no interface can be searched.
std::optional<std::vector<DiscoveryTarget>> DiscoveryTargets(std::string& error);

// The interface each camera was last heard on, by MAC. The agents of one
// program share it, so that the configuration instance reaches a camera by
// MAC out of the interface on which the searching instance heard it.
using InterfacesHeardOn = std::map<protocol::Mac, unsigned>;

// Every distinct way out that the targets name (an interface with several
// addresses is probed once).
std::vector<protocol::Route> ProbeRoutes(const std::vector<DiscoveryTarget>& targets);

// Out of the interface the camera was heard on; every way out when it has not
// been heard on one of the targets' interfaces.
std::vector<protocol::Route> RoutesTo(const std::vector<DiscoveryTarget>& targets,
                                      const InterfacesHeardOn& heardOn, const protocol::Mac& mac);

} // namespace qzr::device
