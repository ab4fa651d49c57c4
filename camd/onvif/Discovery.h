#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CameraSettings.h"

// WS-Discovery (2005/04, as ONVIF uses it) without the network: reading
// probes and writing ProbeMatches, Hello and Bye for one camera.
namespace qzr::camd::onvif::discovery {

inline constexpr uint16_t kPort = 3702;
inline constexpr std::string_view kGroup = "239.255.255.250";

struct Probe {
  std::string messageId;
  bool typesMatch = false; // no Types, or only an ONVIF camera's
  // Types is dn:NetworkVideoTransmitter alone, its prefix declared on the
  // envelope: the one shape some cameras answer.
  bool strictShape = false;
  std::vector<std::string> scopes;
  enum class MatchBy { Rfc3986, Strcmp, Unknown } matchBy = MatchBy::Rfc3986;
};

// The probe in bytes, or nothing when they are not a SOAP 1.2 Probe with a
// MessageID.
std::optional<Probe> ReadProbe(std::string_view bytes);

// Whether a camera with these scopes answers the probe.
bool Wants(const Probe& probe, const std::vector<std::string>& scopes);

// What a camera tells about itself.
struct Target {
  std::string endpoint; // urn:uuid:..., stable for the camera
  std::vector<std::string> scopes;
  std::vector<std::string> xaddrs;
  uint32_t metadataVersion = 1;
};

// The camera's stable endpoint reference, from its MAC.
std::string EndpointOf(const protocol::Mac& mac);
// Its scopes: type, the mandatory hardware/ and name/, MacAddress/ (its own
// MAC unless shownMac is given), Profile/.
std::vector<std::string> ScopesOf(const CameraSettings& settings,
                                  const std::optional<protocol::Mac>& shownMac = std::nullopt);

// Message numbering of one sender (AppSequence).
struct Sequence {
  uint64_t instanceId = 1;
  uint64_t messageNumber = 0;
};

// irregular: as some cameras answer, in SOAP 1.1 and without RelatesTo.
std::string ProbeMatches(const Target& target, std::string_view relatesTo, Sequence& sequence,
                         bool irregular = false);
std::string Hello(const Target& target, Sequence& sequence);
std::string Bye(const Target& target, Sequence& sequence);

// A fresh urn:uuid for a message.
std::string NewMessageId();

} // namespace qzr::camd::onvif::discovery
