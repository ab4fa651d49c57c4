#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "device/DeviceAgent.h"

// What the wizard's summary pages write into the camera, in which order, and
// how the restart ends it. The pages gather the values of their controls into
// an ApplyValues and call ApplySettings; nothing here knows of widgets.
namespace qzr::wizard {

// How long the camera is given to restart before the new search.
inline constexpr std::chrono::milliseconds kWirelessRestartWait{20000};
inline constexpr std::chrono::milliseconds kWiredRestartWait{10000};

struct AccountValues {
  bool changeId = false;       // Check2
  bool changePassword = false; // Check1
  std::u16string currentId;    // as typed on the administrator page
  std::u16string currentPassword;
  std::u16string newId;
  std::u16string newPassword;
};

struct IpValues {
  std::u16string address;
  std::u16string mask;
  std::u16string gateway;
};

enum class KeyFormat { None, Text, Hex };

// ONVIF sets a camera's wireless mode and network name, but neither its
// channel nor a WEP key.
constexpr bool SetsChannelAndKey(device::DeviceProtocol protocol) {
  return protocol == device::DeviceProtocol::Qzr;
}

struct WirelessValues {
  std::optional<int> mode; // the selected connection mode option, 0 to 2
  std::u16string networkName;
  int16_t channel = 1;
  bool changeKey = false; // CheckEWK
  KeyFormat keyFormat = KeyFormat::None;
  std::u16string newKey;
  // Channel and key are written only where the protocol sets them.
  device::DeviceProtocol protocol = device::DeviceProtocol::Qzr;
};

struct ApplyValues {
  AccountValues account;
  IpValues ip;
  std::optional<WirelessValues> wireless; // the wireless model only
};

// The channel as the wizard offers it: a whole number from 1 to 14, with or
// without spaces around it.
std::optional<int16_t> ParseChannel(std::u16string_view text);

// The texts the summary shows for the administrator account.
std::u16string SummaryId(const AccountValues& account);
// The password is shown masked: one "*" per character.
std::u16string SummaryPassword(const AccountValues& account);
// The WEP key as the summary shows it, masked: by the new key's length when
// one is written, else by the current key's (trimmed) length: 26, 13, 10 or 5
// stars, 26 for any other length; nothing for an empty current key.
std::optional<std::u16string> SummaryKey(bool changeKey, std::u16string_view newKey,
                                         std::u16string_view currentKey);

struct ApplyOutcome {
  // Applied: the camera restarts with the settings. NotApplied: it refused
  // one (refusal says what) and changed nothing. Unknown: it did not answer
  // the restart, so it may be restarting with them or not (refusal says so).
  device::ApplyState state = device::ApplyState::NotApplied;
  std::u16string refusal;
  // The camera had ended the session and did not take the account proved on
  // the first page again: it has to be proved anew there.
  bool loginRefused = false;

  bool restarted() const { return state == device::ApplyState::Applied; }
};

// Whether applying values writes a password into the camera: only a new
// one is written.
inline bool WritesPassword(const ApplyValues& values) {
  return values.account.changePassword;
}

// Writes every setting in the fixed order and restarts the camera. Stops at
// the first write the camera refuses, or a read it does not answer, before
// the restart: the camera applies an attempt's writes only at restart, all
// or none, and a refused write discards the attempt. The password is written
// only when it changes. SelectedCamera receives the new address, mask and
// gateway.
ApplyOutcome ApplySettings(device::DeviceAgent& camTemp, device::SelectedCamera& selected,
                           const ApplyValues& values);

// As ApplySettings; but when the camera has ended the session (it ran out
// while the user was on the later pages), the session is renewed with the
// account proved on the first page (values.account's current ID and
// password) and everything is written anew in it, once. Nothing is applied
// by the ended session: the camera discards its staged writes with it.
ApplyOutcome ApplyInSession(device::DeviceAgent& camTemp, device::SelectedCamera& selected,
                            const ApplyValues& values);

} // namespace qzr::wizard
