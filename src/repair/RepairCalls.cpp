#include "repair/RepairCalls.h"

#include "app/MacText.h"

namespace qzr::repair {

app::LoginAnswer ProveAdministrator(device::DeviceAgent& camTemp, std::u16string_view id,
                                    std::u16string_view password) {
  const int32_t state = camTemp.LoginState();
  if (state == device::kAdministratorLoginExpected) {
    return app::AnswerOf(camTemp.Login(id, password));
  }
  const bool answered =
      state != device::kLoginStateUnknown && camTemp.LastOutcome() != device::CallOutcome::NoAnswer;
  return answered ? app::LoginAnswer::Other : app::LoginAnswer::NoAnswer;
}

device::ApplyState WriteNetwork(device::DeviceAgent& camTemp, device::SelectedCamera& camera,
                                const NewNetwork& typed) {
  camera.MacAddress = app::FormatMacHex(camTemp.TargetMac());
  camTemp.TargetMac(app::ParseMacHex(camera.MacAddress));
  camera.SubnetMask = typed.mask;
  camera.IpAddress = typed.address;
  camera.DefaultGateway = typed.gateway;
  if (!camTemp.SetNetwork(camera.IpAddress, camera.SubnetMask, camera.DefaultGateway)) {
    return device::ApplyState::NotApplied;
  }
  if (camTemp.Restart(1, 0)) {
    return device::ApplyState::Applied;
  }
  return camTemp.LastOutcome() == device::CallOutcome::NoAnswer ? device::ApplyState::Unknown
                                                                : device::ApplyState::NotApplied;
}

device::ApplyState WriteNetworkInSession(device::DeviceAgent& camTemp,
                                         device::SelectedCamera& camera, const NewNetwork& typed,
                                         const ProvedAccount& account, bool& loginRefused) {
  loginRefused = false;
  const device::ApplyState state = WriteNetwork(camTemp, camera, typed);
  if (state != device::ApplyState::NotApplied ||
      camTemp.LastOutcome() != device::CallOutcome::NotLoggedIn) {
    return state;
  }
  switch (ProveAdministrator(camTemp, account.id, account.password)) {
  case app::LoginAnswer::Accepted:
    return WriteNetwork(camTemp, camera, typed);
  case app::LoginAnswer::NoAnswer:
    return state; // the agent's last outcome tells it
  default:
    loginRefused = true;
    return state;
  }
}

} // namespace qzr::repair
