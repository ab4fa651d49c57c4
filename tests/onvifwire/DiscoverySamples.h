#pragma once

#include <string>

#include "device/onvif/wire/Discovery.h"

// A camera's ProbeMatches as the wire writes them, for the tests of the
// messages and of the agent's search.
namespace onvif_wire_test {

inline qzr::onvif::wire::discovery::Target TargetAt(const std::string& address,
                                                    const std::string& endpoint) {
  return {endpoint,
          {"onvif://www.onvif.org/name/Lobby%20Cam", "onvif://www.onvif.org/hardware/XY-1",
           "onvif://www.onvif.org/MacAddress/02-51-5a-00-00-07"},
          {std::string("http://") + address + "/onvif/device_service",
           std::string("https://") + address + ":443/onvif/device_service"}};
}

inline std::string Answer(const std::string& relatesTo,
                          const qzr::onvif::wire::discovery::Target& target) {
  qzr::onvif::wire::discovery::Sequence sequence;
  return qzr::onvif::wire::discovery::ProbeMatchesMessage(target, relatesTo, sequence);
}

} // namespace onvif_wire_test
