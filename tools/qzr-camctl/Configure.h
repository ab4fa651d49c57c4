#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "CameraChange.h"
#include "device/NetworkDeviceAgent.h"

// One camera's road, from the configuration connection to the restart, with
// the wizard's checks and apply sequence (configure) or the repair road's
// login and SetNetwork (repair).
namespace qzr::camctl {

enum class Outcome {
  Restarted,   // written and restarted; not yet seen at its new address
  Applied,     // restarted and answering at its new address
  Unchanged,   // already as asked: nothing written
  Refused,     // a check or the camera refused: nothing written
  Failed,      // the camera did not answer: nothing written
  Unconfirmed, // restarted, but not seen at its new address in time
  WouldChange, // a check found settings to change: nothing written
};

std::string_view OutcomeName(Outcome outcome);
bool Succeeded(Outcome outcome);

// One setting that a check found would change: the camera's value and the
// new one. A secret (a password, a WEP key) tells neither.
struct FieldChange {
  std::string field; // ip, mask, gateway, admin_id, admin_password, wlan_mode, ...
  std::string current;
  std::string wanted;
  bool secret = false;
};

struct CameraResult {
  protocol::Mac mac{};
  Outcome outcome = Outcome::Failed;
  std::string message; // why, unless applied or unchanged
  std::string address; // where the camera is to answer
  std::chrono::milliseconds restartWait{0};
  std::vector<FieldChange> changes; // what a check found would change
};

// Points the agent at the camera as the camera list does before Connect.
void PointAt(device::DeviceAgent& agent, const device::FoundCamera& found);

// Logs in as the administrator page does (its checks A and B; a camera whose
// account already is the planned one is logged in to with the planned
// credentials), compares the camera's settings with the change, and writes
// them with the wizard's apply sequence when they differ.
CameraResult ConfigureCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                             const CameraChange& change);

// ConfigureCamera up to its first write: the connection, the login and the
// reading of the camera's settings; then, instead of writing, the settings
// that would change, field by field (WouldChange), or Unchanged.
CameraResult CheckCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                         const CameraChange& change);

// The repair road by MAC: login, then the change's address, mask and gateway
// with SetNetwork, then the restart. The values go as given.
CameraResult RepairCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                          const CameraChange& change);

} // namespace qzr::camctl
