#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceAgent.h"

// Whether a new address is already taken, checked before anything is written.
namespace qzr::wizard {

// One camera of a search: its MAC (agent notation) and address.
struct ListedCamera {
  std::u16string mac;
  std::u16string ip;
};

// The cameras cam found in its last search, in its order.
std::vector<ListedCamera> ListedCameras(device::DeviceAgent& cam);

// Whether two texts name one address: by value when both are dotted IPv4
// addresses, else as texts (the camera takes nothing else as an address).
bool SameAddress(std::u16string_view a, std::u16string_view b);

// The MAC of the first camera of the list other than ownMac at address.
std::optional<std::u16string> OtherCameraAt(const std::vector<ListedCamera>& cameras,
                                            std::u16string_view address,
                                            std::u16string_view ownMac);

// Searches afresh with cam and returns the MAC (agent notation) of the first
// camera other than ownMac (agent notation) that answers at address.
// Afterwards cam describes ownMac again when it answered the search, so the
// caller's DeviceIndex still means its camera.
std::optional<std::u16string>
FindAddressClash(device::DeviceAgent& cam, std::u16string_view address, std::u16string_view ownMac);

// The refusal, naming the other camera in display notation:
// "The IP Address 127.0.0.21 is already used by the camera 02 51 5A 00 00 01.
// Please choose another IP Address."
std::u16string AddressClashMessage(std::u16string_view address, std::u16string_view otherMac);

// What the windows ask before they write a new address: searches afresh with
// the configuration agent (so the camera list's own numbering stays as it
// is) and returns the refusal when another camera already answers at
// address, or nothing.
std::optional<std::u16string> AddressTakenMessage(device::DeviceAgent& camTemp,
                                                  std::u16string_view address);

} // namespace qzr::wizard
