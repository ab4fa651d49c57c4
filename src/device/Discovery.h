#pragma once

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceAgent.h"
#include "device/DiscoveryTargets.h"

namespace qzr::device {

// One camera found by a search.
struct FoundCamera {
  protocol::Mac mac{};
  asio::ip::address_v4 address;
  asio::ip::address_v4 mask;
  asio::ip::address_v4 gateway;
  std::string text;
  int32_t deviceType = 0;
  unsigned interfaceIndex = 0; // the interface its answer came in on
  // An ONVIF camera's MAC is all zeros until known; its mask and gateway are
  // not known (its discovery answer does not tell them).
  DeviceProtocol protocol = DeviceProtocol::Qzr;
  std::string endpointReference; // an ONVIF camera's WS-Discovery identity
};

struct SearchTiming {
  // Probes go out four times: a camera is missed only when all four probes
  // or all four of its answers are lost.
  static constexpr std::chrono::milliseconds kProbeTimes[] = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(40), std::chrono::milliseconds(80),
      std::chrono::milliseconds(150)};
  static constexpr std::chrono::milliseconds kQuietPeriod{60};
  static constexpr std::chrono::milliseconds kLimit{1500};
};

// A probe is padded to this size: a camera answers with no more bytes than
// the probe has, and a long list comes in pages, each asked for in turn.
inline constexpr size_t kProbeSize = 1400;

// One camera's record from a discovery reply (a Camera field's value), or
// nothing when it is malformed or lacks a field.
std::optional<FoundCamera> ParseCamera(std::string_view record);

// Probes the targets and collects one answer per camera, by MAC, in a stable
// order (by address, then MAC); ends once answers stop coming, but not before
// listenAtLeast has passed. Records where each camera was heard in heardOn.
// heard, if given, is told of each camera as its first answer comes; when it
// answers false the search ends there.
using HeardFound = std::function<bool(const FoundCamera&)>;
std::vector<FoundCamera> Search(asio::io_context& io, const std::vector<DiscoveryTarget>& targets,
                                InterfacesHeardOn& heardOn, uint32_t requestId,
                                const HeardFound& heard = {},
                                std::chrono::milliseconds listenAtLeast = {});

} // namespace qzr::device
