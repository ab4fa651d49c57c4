/*
 * Runs the client side of an ONVIF WS-Discovery search and turns its answers into camera records.
 * WsDiscoveryRoutes picks where the probes go. WsSearch sends timed Probe rounds along those
 * routes on one socket and hands each parsed answer to a ProbeMatchSet, which keeps only answers
 * to its own MessageIDs and merges them by endpoint, address and interface. MacScope,
 * DescriptionOf and XAddrsAt fill each new camera, and FillMacs lets the neighbour table replace
 * the scope MAC at the end.
 */
#include "device/onvif/WsDiscovery.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "device/DatagramSocket.h"
#include "device/NeighbourTable.h"
#include "text/Ipv4.h"

namespace qzr::device::onvif {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Each %XY with two hex digits becomes its byte, and everything else is copied as it stands:
// "Lobby%20Cam" gives "Lobby Cam", while "50%" stays "50%".
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
        HexDigit(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The rest of the first scope that starts with prefix (case aside, as the
// scheme and authority are).
std::optional<std::string_view> ScopeAfter(const std::vector<std::string>& scopes,
                                           std::string_view prefix) {
  for (const std::string& scope : scopes) {
    // The size check keeps std::equal from reading past a scope that is shorter than the prefix.
    if (scope.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), scope.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      // The view points into the vector's string, so it is valid only while scopes is unchanged.
      return std::string_view(scope).substr(prefix.size());
    }
  }
  return std::nullopt;
}

// Sends along route; a multicast route leaves through its interface
// (IP_MULTICAST_IF) with a TTL of 1, so it never leaves the segment.
void SendProbe(asio::ip::udp::socket& socket, const std::string& probe,
               const protocol::Route& route) {
  if (route.to.address().is_multicast()) {
    ip_mreqn request{};
    request.imr_ifindex = static_cast<int>(route.interfaceIndex);
    request.imr_address.s_addr = htonl(route.source.to_uint());
    // The interface setting stays on the socket, so each multicast route selects its own interface
    // just before its datagram leaves.
    setsockopt(socket.native_handle(), IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request);
  }
  protocol::SendDatagram(socket, probe, route);
}

bool OpenProbeSocket(asio::ip::udp::socket& socket) {
  if (!OpenDatagramSocket(socket)) {
    return false;
  }
  // The TTL is set once per socket and applies to every multicast probe sent on it.
  const int ttl = 1;
  return setsockopt(socket.native_handle(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

// The MAC of a camera whose answer came from on-link: the neighbour table
// learnt it from that answer. Else its MacAddress/ scope.
void FillMacs(std::vector<OnvifCamera>& cameras, const std::vector<ProbeAnswer>& sources) {
  const std::string table = ReadNeighbourTable();
  // sources must hold one entry per camera, in the same order; WsSearch builds firstHeard that
  // way.
  for (size_t i = 0; i < cameras.size(); ++i) {
    OnvifCamera& camera = cameras[i];
    // A camera with no neighbour entry for its source on that interface keeps its scope MAC, or
    // none.
    if (auto neighbour = NeighbourMac(table, sources[i].source, sources[i].interfaceIndex)) {
      camera.mac = neighbour;
    }
  }
}

void Keep(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) {
    list.push_back(std::move(item));
  }
}

// The host of an http:// or https:// address; nothing for another scheme.
std::optional<std::string_view> ServiceHost(std::string_view xaddr) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (xaddr.starts_with(scheme)) {
      const std::string_view rest = xaddr.substr(scheme.size());
      return rest.substr(0, rest.find_first_of(":/"));
    }
  }
  return std::nullopt;
}

// A host that may stand for the camera behind it: a name or an IPv4 address,
// but no IPv6, link-local or unspecified address (no way to the camera).
bool UsableHost(std::string_view host, std::optional<uint32_t> parsed) {
  if (parsed) {
    // The top 16 bits are compared with the link-local prefix, and the whole value with 0 for the
    // unspecified address.
    return (*parsed >> 16) != 0xA9FE && *parsed != 0;
  }
  // A non-numeric host counts as a name unless it is empty or the start of a bracketed IPv6
  // literal.
  return !host.empty() && !host.starts_with('[');
}

} // namespace

std::optional<protocol::Mac> MacScope(const std::vector<std::string>& scopes) {
  const auto value = ScopeAfter(scopes, "onvif://www.onvif.org/MacAddress/");
  if (!value) {
    return std::nullopt;
  }
  std::string digits;
  // Escapes are decoded first, so escaped separators count too; separators may stand anywhere, and
  // any other non-hex character rejects the scope.
  for (const char c : PercentDecoded(*value)) {
    if (HexDigit(c) >= 0) {
      digits += c;
    } else if (c != '-' && c != ':') {
      return std::nullopt;
    }
  }
  if (digits.size() != 12) {
    return std::nullopt;
  }
  protocol::Mac mac{};
  for (size_t i = 0; i < mac.size(); ++i) {
    // Byte i comes from digits 2i and 2i+1, so "001A2B…" starts 0x00, 0x1A, 0x2B.
    mac[i] = static_cast<uint8_t>(HexDigit(digits[2 * i]) * 16 + HexDigit(digits[2 * i + 1]));
  }
  return mac;
}

std::string DescriptionOf(const std::vector<std::string>& scopes) {
  std::string description;
  for (const std::string_view prefix :
       {"onvif://www.onvif.org/name/", "onvif://www.onvif.org/hardware/"}) {
    // An empty value is skipped like a missing one, so name "Lobby%20Cam" and hardware "X100" give
    // "Lobby Cam X100".
    if (const auto value = ScopeAfter(scopes, prefix); value && !value->empty()) {
      if (!description.empty()) {
        description += ' ';
      }
      description += PercentDecoded(*value);
    }
  }
  return description;
}

std::vector<std::string> XAddrsAt(const std::vector<std::string>& xaddrs,
                                  asio::ip::address_v4 source) {
  std::vector<std::string> at;
  std::vector<std::string> moved;
  // at collects addresses that already name source, and moved collects the others rewritten to it;
  // moved counts only when at stays empty.
  for (const std::string& xaddr : xaddrs) {
    const auto host = ServiceHost(xaddr);
    if (!host) {
      continue;
    }
    const auto parsed = text::ParseDottedIpv4(std::string(*host));
    if (parsed && asio::ip::address_v4(*parsed) == source) {
      Keep(at, xaddr);
    } else if (UsableHost(*host, parsed)) {
      const size_t start = xaddr.find("://") + 3;
      Keep(moved, xaddr.substr(0, start) + source.to_string() + xaddr.substr(start + host->size()));
    }
  }
  // An answer with no usable address yields an empty list and adds nothing.
  return at.empty() ? moved : at;
}

// Only answers to our probes are taken; one without RelatesTo (some cameras
// send none) arrived while they were out, which is all a search listens to.
bool ProbeMatchSet::Take(const ProbeAnswer& answer) {
  // An empty RelatesTo is accepted; a non-empty one must be one of probes_.
  if (!answer.matches.relatesTo.empty() &&
      std::find(probes_.begin(), probes_.end(), answer.matches.relatesTo) == probes_.end()) {
    return false;
  }
  // An answer with no ProbeMatch still counts as taken but adds nothing.
  for (const ProbeMatch& match : answer.matches.matches) {
    // The same endpoint heard on two interfaces or from two addresses becomes two cameras.
    auto known = std::find_if(cameras_.begin(), cameras_.end(), [&](const OnvifCamera& camera) {
      return camera.endpointReference == match.endpointReference &&
             camera.address == answer.source && camera.interfaceIndex == answer.interfaceIndex;
    });
    if (known == cameras_.end()) {
      // These fields are set only when the camera is first heard; later answers never change mac
      // or text.
      OnvifCamera camera;
      camera.endpointReference = match.endpointReference;
      camera.address = answer.source;
      camera.mac = MacScope(match.scopes);
      camera.text = DescriptionOf(match.scopes);
      camera.interfaceIndex = answer.interfaceIndex;
      cameras_.push_back(std::move(camera));
      // push_back may reallocate, so known is pointed at the new last element only after the push.
      known = cameras_.end() - 1;
    }
    for (const std::string& xaddr : XAddrsAt(match.xaddrs, answer.source)) {
      Keep(known->xaddrs, xaddr);
    }
  }
  return true;
}

std::vector<protocol::Route>
WsDiscoveryRoutes(const std::vector<DiscoveryTarget>& targets,
                  const std::optional<asio::ip::udp::endpoint>& unicastTo) {
  for (const DiscoveryTarget& target : targets) {
    // A single target with interface 0 is enough to switch the whole search to one unicast route.
    if (target.route.interfaceIndex == 0) {
      // A simulator's address: never out of this machine's interfaces.
      return {
          {unicastTo.value_or(asio::ip::udp::endpoint(target.route.to.address(), kWsDiscoveryPort)),
           0,
           {}}};
    }
  }
  const asio::ip::udp::endpoint group(asio::ip::make_address_v4(kWsDiscoveryGroup),
                                      kWsDiscoveryPort);
  std::vector<protocol::Route> routes;
  // Routes are kept one per interface index, and the first route seen on each interface supplies
  // the source; two targets on interface 3 give one group route.
  for (const protocol::Route& route : ProbeRoutes(targets)) {
    const bool known = std::any_of(routes.begin(), routes.end(), [&](const protocol::Route& r) {
      return r.interfaceIndex == route.interfaceIndex;
    });
    if (!known) {
      routes.push_back({group, route.interfaceIndex, route.source});
    }
  }
  return routes;
}

std::optional<asio::ip::udp::endpoint> OnvifDiscoverySetting(std::string& error) {
  const char* setting = std::getenv("QZR_ONVIF_DISCOVERY");
  if (setting == nullptr || *setting == 0) {
    return std::nullopt;
  }
  // On a parse failure, error is set and the empty optional is returned, so callers tell unset
  // from invalid by error.
  const auto endpoint = ParseEndpoint(setting);
  if (!endpoint) {
    error = "QZR_ONVIF_DISCOVERY must be address:port, for instance 127.0.0.1:3702";
  }
  return endpoint;
}

std::vector<OnvifCamera> WsSearch(asio::io_context& io,
                                  const std::vector<protocol::Route>& routes) {
  using Timing = WsDiscoveryTiming;
  using Clock = std::chrono::steady_clock;
  asio::ip::udp::socket socket(io);
  if (routes.empty() || !OpenProbeSocket(socket)) {
    return {};
  }
  // Every round's MessageID is known before the first probe leaves.
  std::vector<std::string> ids;
  // All ids exist before any receive is armed, so no answer can arrive for an id that found does
  // not know.
  for (size_t round = 0; round < std::size(Timing::kRounds); ++round) {
    ids.push_back(NewMessageId());
  }
  ProbeMatchSet found(ids);
  std::vector<ProbeAnswer> firstHeard; // for each camera found, the answer it was found by
  // One byte beyond the limit, so a longer arrival shows a size above the limit and is dropped by
  // the first check.
  std::array<char, kMaxProbeMatchesSize + 1> buffer{};
  TakeEachDatagram(socket, buffer, [&](const protocol::Arrival& arrival) {
    if (arrival.size > kMaxProbeMatchesSize) {
      return true;
    }
    auto matches = ReadProbeMatches(std::string_view(buffer.data(), arrival.size));
    if (!matches) {
      return true;
    }
    ProbeAnswer answer{std::move(*matches), arrival.sender.address().to_v4(),
                       arrival.interfaceIndex};
    if (found.Take(answer)) {
      // resize grows only by the cameras this answer just added and fills those slots with it;
      // with 2 cameras known and 1 added, the size becomes 3.
      firstHeard.resize(found.cameras().size(), answer);
    }
    return true;
  });

  // Each round and its repeat, in the order they leave.
  std::vector<std::pair<Clock::duration, const std::string*>> sends;
  std::vector<std::string> probes;
  // reserve is required: sends keeps pointers into probes, and a reallocation would leave them
  // dangling.
  probes.reserve(ids.size());
  for (size_t round = 0; round < ids.size(); ++round) {
    // Rounds 0, 2 and 4 probe for the transmitter type, and rounds 1 and 3 for the device type.
    probes.push_back(
        ProbeMessage(ids[round], round % 2 == 0 ? ProbeShape::Transmitter : ProbeShape::Device));
    sends.emplace_back(Timing::kRounds[round], &probes.back());
    sends.emplace_back(Timing::kRounds[round] + Timing::kRepeatDelay, &probes.back());
  }
  // The pairs were added as 0, 50, 10, 60, and so on; the sort yields 0, 10, 20, … 90 ms, and
  // stability keeps equal times in insertion order.
  std::stable_sort(sends.begin(), sends.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  const Clock::time_point start = Clock::now();
  size_t sent = 0;
  io.restart();
  while (true) {
    const Clock::time_point now = Clock::now();
    // Every send that has come due goes along every route before the wait, so a late wake sends
    // several at once.
    for (; sent < sends.size() && now >= start + sends[sent].first; ++sent) {
      for (const protocol::Route& route : routes) {
        SendProbe(socket, *sends[sent].second, route);
      }
    }
    // The deadline is checked after the sends, so a send due at kLength still leaves.
    if (now >= start + Timing::kLength) {
      break;
    }
    const Clock::time_point wake =
        sent < sends.size() ? start + sends[sent].first : start + Timing::kLength;
    io.run_one_until(wake);
  }
  asio::error_code ignored;
  // Closing cancels the pending receive; run then lets its handler finish before found and
  // firstHeard, captured by reference, go out of scope.
  socket.close(ignored);
  io.restart();
  io.run();

  std::vector<OnvifCamera> cameras = found.cameras();
  FillMacs(cameras, firstHeard);
  return cameras;
}

} // namespace qzr::device::onvif
