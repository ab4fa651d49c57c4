#include "wizard/AddressClash.h"

#include "device/protocol/MacNotation.h"
#include "text/Ipv4.h"
#include "text/Utf.h"

namespace qzr::wizard {

bool SameAddress(std::u16string_view a, std::u16string_view b) {
  const auto valueA = text::ParseDottedIpv4(text::ToUtf8(a));
  const auto valueB = text::ParseDottedIpv4(text::ToUtf8(b));
  return valueA && valueB ? *valueA == *valueB : a == b;
}

std::vector<ListedCamera> ListedCameras(device::DeviceAgent& cam) {
  std::vector<ListedCamera> cameras;
  const int32_t count = cam.DeviceCount();
  for (int32_t i = 0; i < count; ++i) {
    cam.DeviceIndex(i);
    cameras.push_back({cam.DeviceMac(), cam.DeviceIp()});
  }
  return cameras;
}

std::optional<std::u16string> OtherCameraAt(const std::vector<ListedCamera>& cameras,
                                            std::u16string_view address,
                                            std::u16string_view ownMac) {
  for (const ListedCamera& camera : cameras) {
    if (camera.mac != ownMac && SameAddress(camera.ip, address)) {
      return camera.mac;
    }
  }
  return std::nullopt;
}

std::optional<std::u16string> FindAddressClash(device::DeviceAgent& cam,
                                               std::u16string_view address,
                                               std::u16string_view ownMac) {
  const auto answering = cam.CameraAt(address);
  return answering && *answering != ownMac ? answering : std::nullopt;
}

std::u16string AddressClashMessage(std::u16string_view address, std::u16string_view otherMac) {
  const auto mac = protocol::ParseAgentNotation(text::ToUtf8(otherMac));
  const std::u16string shown =
      mac ? u"the camera " + text::FromUtf8(protocol::DisplayNotation(*mac))
          : (otherMac.empty() ? u"another camera" : u"the camera " + std::u16string(otherMac));
  return u"The IP Address " + std::u16string(address) + u" is already used by " + shown +
         u". Please choose another IP Address.";
}

std::optional<std::u16string> AddressTakenMessage(device::DeviceAgent& camTemp,
                                                  std::u16string_view address) {
  const auto other = FindAddressClash(camTemp, address, camTemp.TargetMac());
  return other ? std::optional(AddressClashMessage(address, *other)) : std::nullopt;
}

} // namespace qzr::wizard
