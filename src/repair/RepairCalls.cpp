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

} // namespace qzr::repair
