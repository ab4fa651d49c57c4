#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CameraSettings.h"
#include "device/onvif/wire/Discovery.h"

// WS-Discovery for one camera: what it tells about itself, in the messages
// of the shared ONVIF wire.
namespace qzr::camd::onvif::discovery {

using qzr::onvif::wire::discovery::ByeMessage;
using qzr::onvif::wire::discovery::HelloMessage;
using qzr::onvif::wire::discovery::kGroup;
using qzr::onvif::wire::discovery::kPort;
using qzr::onvif::wire::discovery::Probe;
using qzr::onvif::wire::discovery::ProbeMatchesMessage;
using qzr::onvif::wire::discovery::ReadProbe;
using qzr::onvif::wire::discovery::Sequence;
using qzr::onvif::wire::discovery::Target;
using qzr::onvif::wire::discovery::Wants;

// The camera's stable endpoint reference, from its MAC.
std::string EndpointOf(const protocol::Mac& mac);
// Its scopes: type, the mandatory hardware/ and name/, MacAddress/ (its own
// MAC unless shownMac is given), Profile/.
std::vector<std::string> ScopesOf(const CameraSettings& settings,
                                  const std::optional<protocol::Mac>& shownMac = std::nullopt);

} // namespace qzr::camd::onvif::discovery
