#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "device/protocol/DeviceFacts.h"

// The device agent: everything the windows know of cameras. One instance
// searches the network and describes the cameras found; another holds the
// configuration connection with the chosen camera. Every call blocks until it
// has an answer or its time is up.
namespace qzr::device {

// Results of Connect, LoginState and Login.
inline constexpr int32_t kConnectFailed = 0;
inline constexpr int32_t kConnected = 1;
inline constexpr int32_t kAdministratorLoginExpected = protocol::kAdministratorLoginExpected;
inline constexpr int32_t kLoginRejected = protocol::kAdministratorLoginExpected;
inline constexpr int32_t kLoginAccepted = protocol::kAdministratorLoggedIn;
// What LoginState and Login answer when the camera cannot be reached at all.
inline constexpr int32_t kLoginStateUnknown = protocol::kNoLoginState;

// How the last call that talks to the camera ended.
enum class CallOutcome {
  Answered,    // the camera answered and did what was asked
  Refused,     // the camera answered no; LastRefusal says why
  NotLoggedIn, // the camera has no administrator logged in (any more)
  NoAnswer,    // the camera did not answer
};

// What a camera is configured through. A camera that answers both is
// configured through the QZR protocol.
enum class DeviceProtocol { Qzr, Onvif };

// Whether the writes of an apply attempt took effect.
enum class ApplyState {
  Applied,
  NotApplied, // the camera says it never applied them
  Unknown,    // the camera did not answer
};

// A camera whose answer to a search has just come, before the search ends:
// its MAC (agent notation) and address.
struct HeardCamera {
  std::u16string mac;
  std::u16string ip;
};
using HearCamera = std::function<void(const HeardCamera&)>;

class DeviceAgent {
public:
  virtual ~DeviceAgent() = default;

  // Discovery: after Search the cameras found are numbered 0 to
  // DeviceCount() - 1; DeviceIndex selects the one the next five describe.
  virtual void Search() = 0;
  virtual int32_t DeviceCount() = 0;
  virtual void DeviceIndex(int32_t index) = 0;
  virtual std::u16string DeviceMac() = 0; // six decimal numbers joined by "."
  virtual std::u16string DeviceIp() = 0;
  virtual std::u16string DeviceSubnetMask() = 0;
  virtual std::u16string DeviceGateway() = 0;
  virtual std::u16string DeviceText() = 0;
  virtual void ModeFlag(int32_t flag) = 0;
  virtual DeviceProtocol DeviceKind() = 0;
  // As Search, telling heard of each camera as its answer comes (each camera
  // once), so that a list can show it before the search ends; the cameras
  // are then numbered as after Search. An agent that cannot tell them early
  // tells none.
  virtual void SearchTelling(const HearCamera& heard) {
    static_cast<void>(heard);
    Search();
  }
  // Whether a camera answers at address: its MAC (agent notation; empty
  // when it is not known), or nothing when none does. Only that address is
  // asked, by every protocol the agent speaks, and the question ends at the
  // first answer; a text that is no dotted IPv4 address is asked nothing.
  // The cameras found by the last Search stay as they are. An agent that
  // cannot ask one address searches afresh instead.
  virtual std::optional<std::u16string> CameraAt(std::u16string_view address) {
    Search();
    for (int32_t i = 0; i < DeviceCount(); ++i) {
      DeviceIndex(i);
      if (DeviceIp() == address) {
        return DeviceMac();
      }
    }
    return std::nullopt;
  }

  // The configuration connection.
  virtual void TargetIp(std::u16string_view address) = 0;
  virtual std::u16string TargetMac() = 0;
  virtual void TargetMac(std::u16string_view mac) = 0;
  virtual void TargetPort(int32_t port) = 0;
  virtual int32_t Connect() = 0;
  virtual int32_t LoginState() = 0;
  virtual int32_t Login(std::u16string_view id, std::u16string_view password) = 0;
  virtual int32_t GetIntParam(std::u16string_view name) = 0;
  virtual std::u16string GetStrParam(std::u16string_view name) = 0;

  // Writes are staged by the camera and applied together by Restart. Each
  // returns whether the camera accepted it; LastRefusal says why not.
  virtual bool SetParam(std::u16string_view name, int16_t value) = 0;
  virtual bool SetParam(std::u16string_view name, std::u16string_view value) = 0;
  virtual bool SetNetwork(std::u16string_view address, std::u16string_view mask,
                          std::u16string_view gateway) = 0;
  virtual bool Restart(int32_t apply, int32_t reserved) = 0;
  // After a Restart whose answer was lost: asks the camera (at its address or
  // by MAC) whether it applied that attempt.
  virtual ApplyState ConfirmLastRestart() = 0;
  // After a refused Restart: whether writes the camera took before the
  // refusal are in effect all the same (an ONVIF camera takes a password at
  // once, before its reboot); LastRefusal names them. A QZR camera applies
  // all or nothing.
  virtual bool PartlyApplied() { return false; }
  virtual std::u16string LastRefusal() = 0;
  virtual CallOutcome LastOutcome() = 0;
  // Whether a password written to the target camera now would cross the
  // network in clear (an ONVIF camera without HTTPS): the user is told
  // before anything is written.
  virtual bool PasswordsInClear() = 0;
  // Whether Restart writes the login's own password into the camera (an
  // ONVIF camera with no user yet gets its first administrator with it): a
  // password that crosses in clear too when PasswordsInClear.
  virtual bool WritesLoginPassword() { return false; }
  // The user's consent that passwords cross the network in clear, asked
  // first: without it, a write that would send one so is refused.
  virtual void AllowPasswordsInClear(bool /*allowed*/) {}

  // Whether an address lies inside the networks this agent searches: only
  // there can a camera be connected to (or its web page opened); a camera
  // elsewhere is reached by MAC alone.
  virtual bool InsideSearchedNetworks(std::u16string_view address) = 0;
};

// The camera the user chose.
struct SelectedCamera {
  std::u16string IpAddress;
  std::u16string SubnetMask;
  std::u16string DefaultGateway;
  int32_t DeviceType = 0; // see protocol::IsWirelessModel
  std::u16string MacAddress;
};

} // namespace qzr::device
