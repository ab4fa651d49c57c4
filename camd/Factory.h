#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CameraSettings.h"

// Factory settings of the simulated cameras, read from a "key=value" file:
// admin_id, admin_password, ksf_passes and ksf_memory_kib (the key
// stretching cost of the cameras' logins; 3 passes over 64 MiB when not
// given), wireless_every (every n-th camera is the wireless model; 0 for
// none), mask, gateway, wlan_mode, wlan_essid, wlan_channel, wlan_wep_flag,
// wlan_wep_key, wlan_wep_key_hex. Lines starting with "#" are comments.
//
// The factory password is registered once, as it is read, and then wiped:
// every camera starts with that one credential (the factory password is no
// secret, so sharing its record gives nothing away), which is what lets a
// thousand cameras start at once. A camera's first password change
// registers under a seed and key pair of its own.
namespace qzr::camd {

struct Factory {
  std::string adminId;
  protocol::auth::Credential adminCredential;
  size_t wirelessEvery = 2;
  std::string mask = "255.0.0.0";
  std::string gateway = "127.0.0.1";
  int32_t wlanMode = 0;
  std::string wlanEssid;
  int32_t wlanChannel = 1;
  int32_t wlanWepFlag = 0;
  std::string wlanWepKey;
  std::string wlanWepKeyHex;
};

// The factory settings, or nothing with a reason in error.
std::optional<Factory> ReadFactory(const std::string& path, std::string& error);

// The MAC of the first simulated camera: locally administered.
inline constexpr protocol::Mac kFirstSimulatedMac = {0x02, 0x51, 0x5A, 0x00, 0x00, 0x00};

// The MAC index places after first, counting the six bytes as one number.
protocol::Mac NthMac(const protocol::Mac& first, size_t index);

// Camera index's factory state: its MAC (counted up from firstMac), its
// address and its model.
CameraSettings FactoryCamera(const Factory& factory, size_t index, const std::string& address,
                             const protocol::Mac& firstMac = kFirstSimulatedMac);

} // namespace qzr::camd
