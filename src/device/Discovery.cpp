#include "device/Discovery.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "device/Channel.h"
#include "device/DatagramSocket.h"

namespace qzr::device {
namespace {

using protocol::Message;
using protocol::Tag;
using protocol::Type;

asio::ip::address_v4 Ipv4(const std::string& bytes) {
  asio::ip::address_v4::bytes_type raw{};
  std::memcpy(raw.data(), bytes.data(), std::min(bytes.size(), raw.size()));
  return asio::ip::address_v4(raw);
}

// A probe for the cameras from index first on, padded to kProbeSize.
std::string Probe(uint32_t requestId, int32_t first) {
  Message probe(Type::DiscoverProbe, requestId);
  if (first > 0) {
    probe.AddI32(Tag::Int, first);
  }
  return protocol::Encode(protocol::Padded(std::move(probe), kProbeSize));
}

// Where to ask for the next page: back to the sender when it is inside the
// searched networks (or the target itself), else the way its answer came.
protocol::Route NextPageRoute(const std::vector<DiscoveryTarget>& targets,
                              const protocol::Arrival& arrival) {
  const auto sender = arrival.sender.address().to_v4();
  for (const DiscoveryTarget& target : targets) {
    const auto hosts = target.network.hosts();
    if (target.route.interfaceIndex == 0 || hosts.find(sender) != hosts.end()) {
      return {arrival.sender, 0, {}};
    }
  }
  for (const DiscoveryTarget& target : targets) {
    if (target.route.interfaceIndex == arrival.interfaceIndex) {
      return target.route;
    }
  }
  return {arrival.sender, 0, {}};
}

} // namespace

std::optional<FoundCamera> ParseCamera(std::string_view record) {
  const auto fields = protocol::DecodeFields(record);
  if (!fields) {
    return std::nullopt;
  }
  Message message;
  for (const auto& field : *fields) {
    message.Add(field.tag, field.value);
  }
  const std::string* mac = message.Find(Tag::Mac);
  const std::string* ip = message.Find(Tag::Ip);
  const std::string* mask = message.Find(Tag::Mask);
  const std::string* gateway = message.Find(Tag::Gateway);
  const auto type = message.I32(Tag::DeviceType);
  if (mac == nullptr || ip == nullptr || mask == nullptr || gateway == nullptr || !type) {
    return std::nullopt;
  }
  FoundCamera camera;
  std::memcpy(camera.mac.data(), mac->data(), camera.mac.size());
  camera.address = Ipv4(*ip);
  camera.mask = Ipv4(*mask);
  camera.gateway = Ipv4(*gateway);
  const std::string* text = message.Find(Tag::Text);
  camera.text = text != nullptr ? *text : std::string();
  camera.deviceType = *type;
  return camera;
}

std::vector<FoundCamera> Search(asio::io_context& io, const std::vector<DiscoveryTarget>& targets,
                                InterfacesHeardOn& heardOn, uint32_t requestId,
                                const HeardFound& heard, std::chrono::milliseconds listenAtLeast) {
  using Timing = SearchTiming;
  std::map<protocol::Mac, FoundCamera> cameras;
  asio::ip::udp::socket socket(io);
  if (!OpenDatagramSocket(socket)) {
    return {};
  }
  std::array<char, kMaxDatagram> buffer{};
  const Clock::time_point start = Clock::now();
  Clock::time_point lastNew = start;
  bool enough = false;
  std::set<std::pair<asio::ip::udp::endpoint, int32_t>> pagesAsked;
  // A camera heard on several interfaces is listed once, with the first.
  TakeEachDatagram(socket, buffer, [&](const protocol::Arrival& arrival) {
    const auto reply = protocol::Decode(std::string_view(buffer.data(), arrival.size));
    if (!reply || reply->type() != Type::DiscoverReply || reply->requestId() != requestId) {
      return true;
    }
    for (const std::string* record : reply->FindAll(Tag::Camera)) {
      if (auto camera = ParseCamera(*record); camera && !cameras.count(camera->mac)) {
        camera->interfaceIndex = arrival.interfaceIndex;
        const FoundCamera& added = cameras.emplace(camera->mac, std::move(*camera)).first->second;
        enough = enough || (heard && !heard(added));
        lastNew = Clock::now();
      }
    }
    const auto more = reply->I32(Tag::Int2);
    if (more && *more > 0 && pagesAsked.emplace(arrival.sender, *more).second) {
      protocol::SendDatagram(socket, Probe(requestId, *more), NextPageRoute(targets, arrival));
    }
    return true;
  });

  // Probes go out several times so that lost datagrams cost nothing; the
  // search ends once the last probe's replies have stopped coming.
  const std::vector<protocol::Route> routes = ProbeRoutes(targets);
  const std::string probe = Probe(requestId, 0);
  size_t probes = 0;
  const size_t probeCount = std::size(Timing::kProbeTimes);
  io.restart();
  while (true) {
    const Clock::time_point now = Clock::now();
    while (probes < probeCount && now >= start + Timing::kProbeTimes[probes]) {
      pagesAsked.clear(); // each round may ask for every page again
      for (const protocol::Route& route : routes) {
        protocol::SendDatagram(socket, probe, route);
      }
      ++probes;
    }
    const Clock::time_point limit = start + Timing::kLimit;
    Clock::time_point wake = limit;
    if (probes < probeCount) {
      wake = std::min(wake, start + Timing::kProbeTimes[probes]);
    } else {
      const auto quietSince = std::max(lastNew, start + Timing::kProbeTimes[probeCount - 1]);
      const auto end = std::max(quietSince + Timing::kQuietPeriod, start + listenAtLeast);
      if (now >= end) {
        break;
      }
      wake = std::min(wake, end);
    }
    if (now >= limit || enough) {
      break;
    }
    io.run_one_until(wake);
    if (enough) {
      break;
    }
  }
  asio::error_code ignored;
  socket.close(ignored);
  io.restart();
  io.run();

  std::vector<FoundCamera> found;
  for (auto& [mac, camera] : cameras) {
    heardOn[mac] = camera.interfaceIndex;
    found.push_back(std::move(camera));
  }
  std::sort(found.begin(), found.end(), [](const FoundCamera& a, const FoundCamera& b) {
    return a.address.to_uint() != b.address.to_uint() ? a.address.to_uint() < b.address.to_uint()
                                                      : a.mac < b.mac;
  });
  return found;
}

} // namespace qzr::device
