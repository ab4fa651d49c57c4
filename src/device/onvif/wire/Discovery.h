#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// WS-Discovery (2005/04, as ONVIF uses it) without the network: the Probe
// the agent writes and the camera reads, the ProbeMatches the camera writes
// and the agent reads, and the camera's Hello and Bye.
namespace qzr::onvif::wire::discovery {

inline constexpr uint16_t kPort = 3702;
inline constexpr std::string_view kGroup = "239.255.255.250";

// A fresh urn:uuid (random, version 4).
std::string NewMessageId();

// A compact SOAP 1.2 Probe for ONVIF devices, every prefix declared on the
// envelope, with Types dn:NetworkVideoTransmitter (the shape strict cameras
// answer) or tds:Device.
enum class ProbeShape { Transmitter, Device };
std::string ProbeMessage(std::string_view messageId, ProbeShape shape);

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

// Message numbering of one sender (AppSequence).
struct Sequence {
  uint64_t instanceId = 1;
  uint64_t messageNumber = 0;
};

// irregular: as some cameras answer, in SOAP 1.1 and without RelatesTo.
std::string ProbeMatchesMessage(const Target& target, std::string_view relatesTo,
                                Sequence& sequence, bool irregular = false);
std::string HelloMessage(const Target& target, Sequence& sequence);
std::string ByeMessage(const Target& target, Sequence& sequence);

// A larger datagram is no answer to a probe: it is dropped unread.
inline constexpr size_t kMaxProbeMatchesSize = 16 * 1024;
// What one answer may carry: more is dropped as malformed.
inline constexpr size_t kMaxMatchesPerAnswer = 16;
inline constexpr size_t kMaxListItems = 32; // scopes or addresses of one match
inline constexpr size_t kMaxItemSize = 512; // one scope, address or identity

// One ProbeMatch of an answer.
struct ProbeMatch {
  std::string endpointReference;
  std::vector<std::string> scopes;
  std::vector<std::string> xaddrs;
};

struct ProbeMatches {
  std::string relatesTo; // the MessageID of the probe answered (empty: not told)
  std::vector<ProbeMatch> matches;
};

// The ProbeMatches in bytes, or nothing when they are not a well-formed
// SOAP 1.2 (or 1.1) ProbeMatches message within the bounds above, with an
// endpoint reference in every match (the RelatesTo may be missing).
std::optional<ProbeMatches> ReadProbeMatches(std::string_view bytes);

} // namespace qzr::onvif::wire::discovery
