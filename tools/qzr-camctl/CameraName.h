#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/Discovery.h"

// How the command line names a camera: by its MAC, by the address it answers
// at, or by its WS-Discovery endpoint reference (urn:uuid:...), and which
// camera of a search such a name picks.
namespace qzr::camctl {

struct CameraName {
  enum class Kind { Mac, Address, Endpoint };
  Kind kind = Kind::Mac;
  protocol::Mac mac{};
  asio::ip::address_v4 address;
  std::string endpoint;
};

CameraName MacName(const protocol::Mac& mac);

// A MAC as ParseMac reads it, else a dotted address, else an endpoint
// reference (any URI, such as urn:uuid:...). Nothing for any other text.
std::optional<CameraName> ParseCameraName(std::string_view text);

// The name as messages show it.
std::string NameText(const CameraName& name);

// Whether the two names are the same name (not whether they pick one camera).
bool SameName(const CameraName& a, const CameraName& b);

// A camera for a refusal's list: MAC, address and endpoint reference.
std::string CandidateLine(const device::FoundCamera& camera);

// The one camera of found that name picks, or why there is none: no camera
// answered by that name, or several did (each listed as a candidate).
struct NameMatch {
  const device::FoundCamera* camera = nullptr;
  std::string refusal;
};
NameMatch FindNamed(const std::vector<device::FoundCamera>& found, const CameraName& name);

} // namespace qzr::camctl
