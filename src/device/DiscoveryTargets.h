#pragma once

#include <asio.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol/Datagram.h"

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

// "address:port" (QZR_DISCOVERY): probes go to that address as routed; a
// loopback address searches all of 127.0.0.0/8, any other only itself.
std::optional<DiscoveryTarget> ParseDiscoveryTarget(std::string_view text, std::string& error);

// The targets from QZR_DISCOVERY, or else the segment targets of this
// machine's interfaces. Nothing, with a reason, when the setting is invalid
// or no interface can be searched.
std::optional<std::vector<DiscoveryTarget>> DiscoveryTargets(std::string& error);

} // namespace qzr::device
