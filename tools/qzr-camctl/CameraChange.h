#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CameraName.h"
#include "device/protocol/Message.h"
#include "wizard/ApplySequence.h"

// What the command line asks of one camera, and the wizard pages' checks on
// it. A value that is not given stays as the camera has it.
namespace qzr::camctl {

struct Credentials {
  std::u16string id;
  std::u16string password;
};

struct WirelessChange {
  std::optional<int> mode;                   // 0 infrastructure, 1 802.11 ad-hoc, 2 ad-hoc
  std::optional<std::u16string> networkName; // "Any": any network
  std::optional<std::u16string> channel;     // as given, 1 to 14
  std::optional<std::u16string> newKey;
  wizard::KeyFormat keyFormat = wizard::KeyFormat::None;

  bool Requested() const { return mode || networkName || channel || newKey; }
};

struct CameraChange {
  CameraName camera;
  std::optional<std::u16string> ip;
  std::optional<std::u16string> mask;
  std::optional<std::u16string> gateway;
  std::optional<std::u16string> newId;
  std::optional<std::u16string> newPassword;
  WirelessChange wireless;
  Credentials login;
};

// A refusal of the checks: the pages' message and the option it concerns
// (empty when it concerns the camera as a whole).
struct Refusal {
  std::string option;
  std::u16string message;
};

// The wizard's connection modes by their command-line names.
std::optional<int> ParseWlanMode(std::string_view name);
// The command-line name of a connection mode, 0 to 2.
std::string_view WlanModeName(int mode);
// "ascii" or "hex".
std::optional<wizard::KeyFormat> ParseKeyFormat(std::string_view name);

// A MAC address as an installer types it: hexadecimal pairs joined by ":",
// "-" or spaces, in either case.
std::optional<protocol::Mac> ParseMac(std::string_view text);

// Every check of the pages that needs no camera, in the pages' order: the
// new ID and password (the administrator page's checks C to F), the address
// and mask (with the camera's current ones for those not given; an empty
// current mask is one not known before a login), the network
// name and WEP key, the channel. wireless: the camera is the wireless model.
std::optional<Refusal> CheckChange(const CameraChange& change, std::u16string_view currentIp,
                                   std::u16string_view currentMask, bool wireless);

} // namespace qzr::camctl
