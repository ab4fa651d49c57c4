#include "Discovery.h"

#include <cstdio>

#include "device/protocol/MacNotation.h"

namespace qzr::camd::onvif::discovery {

std::string EndpointOf(const protocol::Mac& mac) {
  char text[64];
  std::snprintf(text, sizeof text, "urn:uuid:717a7200-0000-4000-8000-%02x%02x%02x%02x%02x%02x",
                mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

std::vector<std::string> ScopesOf(const CameraSettings& settings,
                                  const std::optional<protocol::Mac>& shownMac) {
  std::string mac = protocol::ColonNotation(shownMac.value_or(settings.mac));
  for (char& c : mac) {
    c = c == ':' ? '-' : c;
  }
  const std::string model = settings.IsWireless() ? "QZR-5500W" : "QZR-5500";
  return {"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
          "onvif://www.onvif.org/hardware/" + model, "onvif://www.onvif.org/name/QZR",
          "onvif://www.onvif.org/MacAddress/" + mac};
}

} // namespace qzr::camd::onvif::discovery
