#pragma once

#include <string>

#include "app/CameraOpening.h"
#include "device/DeviceAgent.h"

// What the repair dialogs ask of the camera, without widgets.
namespace qzr::repair {

// The login dialog's OK: LoginState, then Login only when an administrator
// login is expected. A camera that answers neither is NoAnswer; one that
// expects no administrator login is Other.
app::LoginAnswer ProveAdministrator(device::DeviceAgent& camTemp, std::u16string_view id,
                                    std::u16string_view password);

struct NewNetwork {
  std::u16string address;
  std::u16string mask;
  std::u16string gateway;
};

// The change-address dialog's writes, in order: TargetMac is read, kept in
// camera's MAC address in display notation and written back in agent
// notation; camera takes the typed texts unchecked; SetNetwork, then
// Restart. Stops at the first call that fails, before the restart; the
// agent's LastOutcome and LastRefusal tell why. Applied once the camera
// restarts; Unknown when the restart's answer was lost.
device::ApplyState WriteNetwork(device::DeviceAgent& camTemp, device::SelectedCamera& camera,
                                const NewNetwork& typed);

// The account the login dialog proved.
struct ProvedAccount {
  std::u16string id;
  std::u16string password;
};

// As WriteNetwork; but when the camera has ended the session (its service
// restarted while the dialog was open), the session is renewed with the
// account the login proved, unseen, and the network written anew, once.
// loginRefused: the camera did not take that account again (it has to be
// proved anew in the login dialog).
device::ApplyState WriteNetworkInSession(device::DeviceAgent& camTemp,
                                         device::SelectedCamera& camera, const NewNetwork& typed,
                                         const ProvedAccount& account, bool& loginRefused);

} // namespace qzr::repair
