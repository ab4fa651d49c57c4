#include "CameraName.h"

#include <algorithm>
#include <cctype>

#include "CameraChange.h"
#include "device/protocol/MacNotation.h"
#include "text/Ipv4.h"

namespace qzr::camctl {
namespace {

// Endpoint references are compared as URNs of UUIDs are: without case.
bool SameEndpoint(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// A URI: a scheme (a letter, then letters, digits, "+", "-" or "."), a ":"
// and no spaces.
bool IsUri(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos ||
      std::isalpha(static_cast<unsigned char>(text[0])) == 0) {
    return false;
  }
  const auto schemeChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
  };
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  return std::all_of(text.begin(), text.begin() + colon, schemeChar) &&
         std::none_of(text.begin(), text.end(), space);
}

bool Picks(const CameraName& name, const device::FoundCamera& camera) {
  switch (name.kind) {
  case CameraName::Kind::Mac:
    return camera.mac == name.mac;
  case CameraName::Kind::Address:
    return camera.address == name.address;
  case CameraName::Kind::Endpoint:
    return !camera.endpointReference.empty() &&
           SameEndpoint(camera.endpointReference, name.endpoint);
  }
  return false;
}

std::string_view ByWhat(CameraName::Kind kind) {
  switch (kind) {
  case CameraName::Kind::Mac:
    return "with this MAC";
  case CameraName::Kind::Address:
    return "at this address";
  case CameraName::Kind::Endpoint:
    return "with this endpoint reference";
  }
  return "";
}

} // namespace

CameraName MacName(const protocol::Mac& mac) {
  CameraName name;
  name.mac = mac;
  return name;
}

std::optional<CameraName> ParseCameraName(std::string_view text) {
  if (const auto mac = ParseMac(text)) {
    return MacName(*mac);
  }
  CameraName name;
  if (const auto address = text::ParseDottedIpv4(text)) {
    name.kind = CameraName::Kind::Address;
    name.address = asio::ip::address_v4(*address);
    return name;
  }
  if (!IsUri(text)) {
    return std::nullopt;
  }
  name.kind = CameraName::Kind::Endpoint;
  name.endpoint = text;
  return name;
}

std::string NameText(const CameraName& name) {
  switch (name.kind) {
  case CameraName::Kind::Mac:
    return protocol::DisplayNotation(name.mac);
  case CameraName::Kind::Address:
    return name.address.to_string();
  case CameraName::Kind::Endpoint:
    return name.endpoint;
  }
  return {};
}

bool SameName(const CameraName& a, const CameraName& b) {
  if (a.kind != b.kind) {
    return false;
  }
  return a.kind == CameraName::Kind::Endpoint ? SameEndpoint(a.endpoint, b.endpoint)
                                              : NameText(a) == NameText(b);
}

std::string CandidateLine(const device::FoundCamera& camera) {
  const std::string mac =
      camera.mac == protocol::Mac{} ? "(MAC not known)" : protocol::DisplayNotation(camera.mac);
  const std::string endpoint =
      camera.endpointReference.empty() ? "(no endpoint reference)" : camera.endpointReference;
  return mac + "  " + camera.address.to_string() + "  " + endpoint;
}

NameMatch FindNamed(const std::vector<device::FoundCamera>& found, const CameraName& name) {
  std::vector<const device::FoundCamera*> picked;
  for (const device::FoundCamera& camera : found) {
    if (Picks(name, camera)) {
      picked.push_back(&camera);
    }
  }
  const std::string named = NameText(name) + ": ";
  if (picked.empty()) {
    return {nullptr,
            named + "no camera " + std::string(ByWhat(name.kind)) + " answered the search"};
  }
  if (picked.size() == 1) {
    return {picked.front(), {}};
  }
  std::string refusal = named + std::to_string(picked.size()) + " cameras answered the search " +
                        std::string(ByWhat(name.kind)) +
                        "; name one by its address or endpoint reference:";
  for (const device::FoundCamera* camera : picked) {
    refusal += "\n  " + CandidateLine(*camera);
  }
  return {nullptr, refusal};
}

} // namespace qzr::camctl
