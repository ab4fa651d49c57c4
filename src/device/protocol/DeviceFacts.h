#pragma once

#include <cstddef>
#include <cstdint>

// Facts about the cameras that the program, the agent and the camera service
// share: kept here once.
namespace qzr::protocol {

// Bit 29 of DeviceType marks the wireless model.
inline constexpr uint8_t kWirelessModelBitNumber = 29;
inline constexpr int32_t kWirelessModelMask = int32_t{1} << kWirelessModelBitNumber;
constexpr bool IsWirelessModel(int32_t deviceType) {
  return (deviceType & kWirelessModelMask) != 0;
}

// Bit 8 of WlanWEPFlag: the WEP key is hexadecimal.
inline constexpr uint8_t kHexKeyBitNumber = 8;
inline constexpr int32_t kHexKeyMask = int32_t{1} << kHexKeyBitNumber;

// The wireless channels.
inline constexpr int kFirstChannel = 1;
inline constexpr int kLastChannel = 14;

// What LoginState and Login answer.
inline constexpr int32_t kNoLoginState = 0;               // the camera did not answer
inline constexpr int32_t kAdministratorLoginExpected = 2; // also: login rejected
inline constexpr int32_t kAdministratorLoggedIn = 3;

// The administrator account's limits, in characters: the camera refuses
// longer values, and the wizard takes no more.
inline constexpr size_t kAdminIdLimit = 12;
inline constexpr size_t kAdminPasswordLimit = 8;

} // namespace qzr::protocol
