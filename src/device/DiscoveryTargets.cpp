/*
 * Builds the places discovery probes go and the networks a search covers. When QZR_DISCOVERY is
 * set and non-empty it supplies the only target; otherwise each IPv4 entry that getifaddrs lists
 * for a usable interface becomes one target. ProbeRoutes merges targets that share a destination
 * and an interface into one route. RoutesTo narrows the routes to the interface a camera was last
 * heard on, using the MAC-keyed map that searches fill.
 */
#include "device/DiscoveryTargets.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "device/protocol/Message.h"

namespace qzr::device {
namespace {

asio::ip::address_v4 AddressOf(const sockaddr* address) {
  return asio::ip::address_v4(
      ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
}

std::optional<std::vector<InterfaceAddress>> ListInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::vector<InterfaceAddress> interfaces;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Entries without an address or mask, and non-IPv4 ones, are dropped; an interface with two
    // IPv4 addresses yields two entries with the same name and index.
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr ||
        entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    InterfaceAddress item;
    item.name = entry->ifa_name;
    // if_nametoindex returns 0 when the name does not resolve, and SegmentTargets then skips the
    // entry.
    item.index = if_nametoindex(entry->ifa_name);
    item.address = AddressOf(entry->ifa_addr);
    item.mask = AddressOf(entry->ifa_netmask);
    item.up = (entry->ifa_flags & IFF_UP) != 0;
    item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    item.broadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
    interfaces.push_back(std::move(item));
  }
  freeifaddrs(list);
  return interfaces;
}

} // namespace

std::vector<DiscoveryTarget> SegmentTargets(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<DiscoveryTarget> targets;
  for (const InterfaceAddress& item : interfaces) {
    if (!item.up || item.loopback || !item.broadcast || item.index == 0) {
      continue;
    }
    targets.push_back(
        {protocol::BroadcastThrough(item.index, protocol::kDiscoveryPort, item.address),
         asio::ip::make_network_v4(item.address, item.mask)});
  }
  return targets;
}

std::optional<asio::ip::udp::endpoint> ParseEndpoint(std::string_view text) {
  const size_t colon = text.rfind(':');
  uint16_t port = 0;
  asio::error_code parseError;
  const auto address = asio::ip::make_address_v4(std::string(text.substr(0, colon)), parseError);
  if (colon == std::string_view::npos || parseError ||
      std::from_chars(text.data() + colon + 1, text.data() + text.size(), port).ptr !=
          text.data() + text.size() ||
      port == 0) {
    return std::nullopt;
  }
  return asio::ip::udp::endpoint(address, port);
}

std::optional<DiscoveryTarget> ParseDiscoveryTarget(std::string_view text, std::string& error) {
  const auto endpoint = ParseEndpoint(text);
  if (!endpoint) {
    error = "QZR_DISCOVERY must be address:port, for instance 127.0.0.1:8480";
    return std::nullopt;
  }
  const asio::ip::address_v4 address = endpoint->address().to_v4();
  DiscoveryTarget target;
  target.route.to = *endpoint;
  // A loopback target searches all of loopback; any other only that address.
  target.network = address.is_loopback() ? asio::ip::make_network_v4(address, 8)
                                         : asio::ip::make_network_v4(address, 32);
  return target;
}

std::optional<std::vector<DiscoveryTarget>> DiscoveryTargets(std::string& error) {
  // The setting replaces interface discovery entirely and yields exactly one target; an empty
  // value counts as unset.
  if (const char* setting = std::getenv("QZR_DISCOVERY"); setting != nullptr && *setting != 0) {
    auto target = ParseDiscoveryTarget(setting, error);
    if (!target) {
      return std::nullopt;
    }
    return std::vector<DiscoveryTarget>{*target};
  }
  const auto interfaces = ListInterfaces();
  if (!interfaces) {
    error = "cannot list the network interfaces";
    return std::nullopt;
  }
  auto targets = SegmentTargets(*interfaces);
  if (targets.empty()) {
    error = "no network interface to search (set QZR_DISCOVERY=address:port)";
    return std::nullopt;
  }
  return targets;
}

std::vector<protocol::Route> ProbeRoutes(const std::vector<DiscoveryTarget>& targets) {
  std::vector<protocol::Route> routes;
  for (const DiscoveryTarget& target : targets) {
    // Destination and interface index alone decide sameness. The first target's route is kept, so
    // routes that differ only in other fields, such as a second address on one interface, are
    // probed once. Order follows the targets.
    const bool known = std::any_of(routes.begin(), routes.end(), [&](const protocol::Route& route) {
      return route.to == target.route.to && route.interfaceIndex == target.route.interfaceIndex;
    });
    if (!known) {
      routes.push_back(target.route);
    }
  }
  return routes;
}

std::vector<protocol::Route> RoutesTo(const std::vector<DiscoveryTarget>& targets,
                                      const InterfacesHeardOn& heardOn, const protocol::Mac& mac) {
  if (const auto heard = heardOn.find(mac); heard != heardOn.end()) {
    for (const DiscoveryTarget& target : targets) {
      // A heard index of 0, or a target whose route has index 0, never matches, so the search
      // falls back to every route. The first target on the heard interface supplies the route.
      if (target.route.interfaceIndex != 0 && target.route.interfaceIndex == heard->second) {
        return {target.route};
      }
    }
  }
  return ProbeRoutes(targets);
}

} // namespace qzr::device
