#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/DeviceAgent.h"

// The camera's wireless settings as the wireless page shows them, read
// without widgets.
namespace qzr::wizard {

// What the page shows for an empty network name.
inline constexpr std::u16string_view kAnyNetwork = u"any";

struct WirelessReading {
  int16_t mode = 0; // WlanMode; only 0 to 2 select a connection mode
  int16_t channel = 0;
  std::u16string networkName; // kAnyNetwork for an empty name
  bool hexFormat = false;     // the hexadecimal-key bit of WlanWEPFlag
  std::u16string keyShown;    // the current key, or the key placeholder
};

// Reads WlanMode, WlanChannel, WlanESSID, WlanWEPFlag and the key of the
// flagged format, in this order; WlanMode and WlanESSID alone where the
// protocol sets no channel or key (the rest is left empty). Nothing when a
// read fails: the agent's LastOutcome tells how, and no value of a failed
// read is ever shown or written back.
std::optional<WirelessReading> ReadWireless(device::DeviceAgent& camTemp,
                                            device::DeviceProtocol protocol);

} // namespace qzr::wizard
