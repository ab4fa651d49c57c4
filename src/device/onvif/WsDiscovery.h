#pragma once

#include <asio.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DiscoveryTargets.h"
#include "device/onvif/OnvifCamera.h"
#include "device/onvif/wire/Discovery.h"

// The search for ONVIF cameras: WS-Discovery (2005/04, as ONVIF uses it)
// Probes for ONVIF devices, and their ProbeMatches gathered into one record
// per camera (the messages themselves are the shared ONVIF wire's).
namespace qzr::device::onvif {

namespace wire = qzr::onvif::wire;
inline constexpr uint16_t kWsDiscoveryPort = wire::discovery::kPort;
inline constexpr std::string_view kWsDiscoveryGroup = wire::discovery::kGroup;
using wire::discovery::kMaxItemSize;
using wire::discovery::kMaxListItems;
using wire::discovery::kMaxMatchesPerAnswer;
using wire::discovery::kMaxProbeMatchesSize;
using wire::discovery::NewMessageId;
using wire::discovery::ProbeMatch;
using wire::discovery::ProbeMatches;
using wire::discovery::ProbeMessage;
using wire::discovery::ProbeShape;
using wire::discovery::ReadProbeMatches;

struct WsDiscoveryTiming {
  // Each round is a Probe with a fresh MessageID, which every camera answers
  // anew; each is sent once more after kRepeatDelay, SOAP-over-UDP's
  // multicast repeat with its shortest delay (UDP_MIN_DELAY), which a camera
  // answers only when the first copy was lost. A camera is missed only when
  // every round failed. The rounds leave close together, so that the last
  // datagram leaves early (at 40 + 50 = 90 ms): the cameras' own answer
  // delays spread their answers anyway.
  static constexpr std::chrono::milliseconds kRounds[] = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(10), std::chrono::milliseconds(20),
      std::chrono::milliseconds(30), std::chrono::milliseconds(40)};
  static constexpr std::chrono::milliseconds kRepeatDelay{50};
  // A camera waits up to APP_MAX_DELAY (500 ms) before it answers; the search
  // listens that long after the last datagram, and for the answer's way here.
  static constexpr std::chrono::milliseconds kAnswerDelay{500};
  static constexpr std::chrono::milliseconds kTransit{10};
  // 90 + 500 + 10 = 600 ms: the whole search (the QZR one runs alongside and
  // ends sooner) stays within 0.7 s, with room for a busy computer.
  static constexpr std::chrono::milliseconds kLength =
      kRounds[std::size(kRounds) - 1] + kRepeatDelay + kAnswerDelay + kTransit;
};

// The MAC that a camera's MacAddress/ scope names (as 12 hexadecimal digits,
// with or without '-' or ':' between pairs).
std::optional<protocol::Mac> MacScope(const std::vector<std::string>& scopes);

// The camera's description from its name/ and hardware/ scopes, their
// percent-escapes decoded ("name hardware"; either alone; empty for none).
std::string DescriptionOf(const std::vector<std::string>& scopes);

// The device service addresses of an answer that came from source: a camera
// is who answered, so only those whose host is source; when none is (a camera
// behind NAT, or one that names itself 127.0.0.1 or by a host name), its
// http:// and https:// addresses with source as their host (IPv6, link-local
// and unspecified ones dropped).
std::vector<std::string> XAddrsAt(const std::vector<std::string>& xaddrs,
                                  asio::ip::address_v4 source);

// One answer as it arrived.
struct ProbeAnswer {
  ProbeMatches matches;
  asio::ip::address_v4 source;
  unsigned interfaceIndex = 0;
};

// The cameras of a search, in the order first heard, each at the address and
// on the interface its answer came from. An answer counts only when it names
// one of probes; a camera heard again from there keeps what it was first
// heard with and gains the addresses it did not yet list. Discovery proves
// nothing: an answer that names a known endpoint reference from another
// address or interface is another device, listed apart.
class ProbeMatchSet {
public:
  explicit ProbeMatchSet(std::vector<std::string> probes) : probes_(std::move(probes)) {}
  void AddProbe(std::string messageId) { probes_.push_back(std::move(messageId)); }
  // Whether the answer was taken (it named one of our probes).
  bool Take(const ProbeAnswer& answer);
  const std::vector<OnvifCamera>& cameras() const { return cameras_; }

private:
  std::vector<std::string> probes_;
  std::vector<OnvifCamera> cameras_;
};

// Where the probes go. When the targets name an address (QZR_DISCOVERY, a
// loopback simulator), unicast to the simulator only: unicastTo when given
// (QZR_ONVIF_DISCOVERY), else that address at kWsDiscoveryPort. Otherwise to
// the multicast group out of each interface that the QZR search uses, from
// its address.
std::vector<protocol::Route>
WsDiscoveryRoutes(const std::vector<DiscoveryTarget>& targets,
                  const std::optional<asio::ip::udp::endpoint>& unicastTo);

// QZR_ONVIF_DISCOVERY (address:port) when set; an error when it is invalid.
std::optional<asio::ip::udp::endpoint> OnvifDiscoverySetting(std::string& error);

// Sends the probe rounds along routes and gathers the answers for
// WsDiscoveryTiming::kLength. Each camera's MAC comes from the neighbour
// table when its answer came from on-link (its unicast answer taught it),
// else from its MacAddress/ scope, else none.
std::vector<OnvifCamera> WsSearch(asio::io_context& io, const std::vector<protocol::Route>& routes);

} // namespace qzr::device::onvif
