#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/DeviceAgent.h"

// How a road starts on the chosen camera, and how the camera answers a login:
// plain functions over the agent, without widgets.
namespace qzr::app {

// The configuration connection's port.
inline constexpr int32_t kConfigPort = 8481;

// How the chosen camera answered the Wizard button.
enum class Opening {
  Answered,        // connected, and its device type read: the wizard's road
  NotConnected,    // no connection at its address: the repair road
  NoAnswer,        // it did not answer where it can be reached: said so, nothing opens
  OutsideNetworks, // an ONVIF camera outside the searched networks: said so, nothing opens
  Refused,         // the camera refused the connection: its reason is told, nothing opens
};

// Behind the list's Wizard button: row is the selected row, listedIp the
// address its row shows. Selects the camera on cam, copies its address, mask
// and gateway into selected and what it is configured through into protocol, points camTemp at it
// and connects. When the camera answers, its device type is read into selected. A camera that takes
// the connection but does not answer the read is not asked more: the first page would ask it three
// more times, each waiting out the agent's time limit, before it opened. ONVIF reaches a camera
// only at its address: one outside the searched networks is not tried, and one that does not
// connect has no repair road. An ONVIF camera that refuses the connection (a certificate that
// changed) leaves its reason in camTemp's LastRefusal.
Opening OpenCamera(device::DeviceAgent& cam, device::DeviceAgent& camTemp,
                   device::SelectedCamera& selected, device::DeviceProtocol& protocol, int row,
                   std::u16string_view listedIp);

// What the user is told when Wizard opens no road on the camera at address
// (refusal: camTemp's LastRefusal); nothing for an opening that leads on.
std::optional<std::u16string> WhyNothingOpens(Opening opening, std::u16string_view address,
                                              std::u16string_view refusal);

// What a login came to.
enum class LoginAnswer {
  Accepted,
  Rejected,
  NoAnswer, // the camera could not be reached
  Other,    // an answer the program does not act on
};

constexpr LoginAnswer AnswerOf(int32_t loginResult) {
  switch (loginResult) {
  case device::kLoginAccepted:
    return LoginAnswer::Accepted;
  case device::kLoginRejected:
    return LoginAnswer::Rejected;
  case device::kLoginStateUnknown:
    return LoginAnswer::NoAnswer;
  default:
    return LoginAnswer::Other;
  }
}

} // namespace qzr::app
