#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device/protocol/Auth.h"
#include "device/protocol/DeviceFacts.h"
#include "device/protocol/MacNotation.h"
#include "device/protocol/Message.h"
#include "text/Ipv4.h"

// What one camera holds: its identity, its network settings and the named
// parameters the device agent reads and writes.
namespace qzr::camd {

using text::IsDottedIpv4;

using ParamValue = std::variant<int32_t, std::string>;
using AttemptId = std::array<uint8_t, 16>;
inline constexpr size_t kAttemptsKept = 8;

struct CameraSettings {
  protocol::Mac mac{};
  int32_t deviceType = 0;
  std::string address; // dotted IPv4
  std::string mask;
  std::string gateway;
  std::string adminId;
  protocol::auth::Credential admin; // the password itself is never kept
  int32_t ipAssignment = 1;
  int32_t wlanMode = 0;
  std::string wlanEssid;
  int32_t wlanChannel = 1;
  int32_t wlanWepFlag = 0;
  std::string wlanWepKeyHex;
  std::string wlanWepKey;
  // The apply attempts this camera took, newest last (a few are kept), so
  // that an agent whose restart answer was lost can learn what happened.
  std::vector<AttemptId> appliedAttempts;
  // With an ONVIF face, whose schemes need the password itself, the camera
  // keeps it here too (stored as onvif_password; empty: none kept).
  std::string onvifPassword;
  // Whether the camera has a user (created through ONVIF, or its password
  // set through the QZR face): a camera in its factory state has none and
  // gives ONVIF clients full access until then, never after.
  bool onvifUserCreated = false;

  bool IsWireless() const { return protocol::IsWirelessModel(deviceType); }
};

// Why a parameter read or write is refused.
using Refusal = protocol::StatusCode;

// A refused write: the code, and a reason for the user that never repeats
// the value (which may be a secret).
struct WriteRefusal {
  Refusal code;
  std::string reason;
};

// Reads a parameter; authenticated says whether the session has logged in.
std::variant<ParamValue, Refusal> ReadParam(const CameraSettings& settings, std::string_view name,
                                            bool authenticated);

// Checks a write without applying it: the refusal, or nothing when it is fine.
std::optional<WriteRefusal> CheckWrite(const CameraSettings& settings, std::string_view name,
                                       const ParamValue& value);

// Why the camera could not use these network settings, or nothing when it
// can: the address must be one a host may have on the subnet the mask makes,
// the gateway (empty or 0.0.0.0 for none) a host of that subnet.
std::optional<std::string> NetworkProblem(std::string_view address, std::string_view mask,
                                          std::string_view gateway);

// Why the camera would refuse an administrator password (the factory's, or
// one an agent checks), or nothing when it takes it.
std::optional<std::string> AdminPasswordProblem(std::string_view password);

// Applies a checked write.
void ApplyWrite(CameraSettings& settings, std::string_view name, const ParamValue& value);

// Settings as "key=value" lines, and back; nothing when a line is malformed,
// a key is unknown, repeated or missing, or a value is one the camera would
// refuse (problem, when given, then says which).
std::string SettingsText(const CameraSettings& settings);
std::optional<CameraSettings> ParseSettings(std::string_view text, std::string* problem = nullptr);

// Writes the file so that a crash at any moment leaves either the old or the
// new content: a temporary file of mode 0600 created exclusively under a
// random name (no link followed), flushed, renamed over the old one, and the
// folder flushed.
bool WriteFileAtomically(const std::string& path, std::string_view content);

} // namespace qzr::camd
