#include "app/CameraOpening.h"

namespace qzr::app {

Opening OpenCamera(device::DeviceAgent& cam, device::DeviceAgent& camTemp,
                   device::SelectedCamera& selected, int row, std::u16string_view listedIp) {
  cam.DeviceIndex(row);
  selected.IpAddress = listedIp;
  selected.SubnetMask = cam.DeviceSubnetMask();
  selected.DefaultGateway = cam.DeviceGateway();
  cam.ModeFlag(0);
  cam.DeviceIndex(row);
  camTemp.ModeFlag(0);
  camTemp.TargetIp(cam.DeviceIp());
  camTemp.TargetMac(cam.DeviceMac());
  camTemp.TargetPort(kConfigPort);
  camTemp.ModeFlag(0);
  // The result is a 16-bit number; 0 is no answer.
  if (static_cast<int16_t>(camTemp.Connect()) == device::kConnectFailed) {
    return Opening::NotConnected;
  }
  selected.DeviceType = camTemp.GetIntParam(u"DeviceType");
  return camTemp.LastOutcome() == device::CallOutcome::NoAnswer ? Opening::Stalled
                                                                : Opening::Answered;
}

} // namespace qzr::app
