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

// Asks cam whether a camera answers at address (that address alone, ending
// at the first answer; nothing is asked for a text that is no address) and
// returns its MAC (agent notation; empty when not known) when it is not
// ownMac (agent notation). The list of cam's last search stays as it is.
std::optional<std::u16string>
FindAddressClash(device::DeviceAgent& cam, std::u16string_view address, std::u16string_view ownMac);

// The refusal, naming the other camera in display notation:
// "The IP Address 127.0.0.21 is already used by the camera 02 51 5A 00 00 01.
// Please choose another IP Address." ("by another camera" when its MAC is
// not known).
std::u16string AddressClashMessage(std::u16string_view address, std::u16string_view otherMac);

// What the windows ask before they write a new address: asks with the
// configuration agent and returns the refusal when another camera already
// answers at address, or nothing.
std::optional<std::u16string> AddressTakenMessage(device::DeviceAgent& camTemp,
                                                  std::u16string_view address);

} // namespace qzr::wizard
