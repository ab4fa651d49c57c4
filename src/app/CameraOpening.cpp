#include "app/CameraOpening.h"

#include "app/Messages.h"

namespace qzr::app {
namespace {

// A camera that did not connect: a QZR camera still has the road by MAC.
Opening NotConnectedAs(bool onvif, device::DeviceAgent& camTemp) {
  if (!onvif) {
    return Opening::NotConnected;
  }
  return camTemp.LastOutcome() == device::CallOutcome::Refused ? Opening::Refused
                                                               : Opening::NoAnswer;
}

} // namespace

Opening OpenCamera(device::DeviceAgent& cam, device::DeviceAgent& camTemp,
                   device::SelectedCamera& selected, device::DeviceProtocol& protocol, int row,
                   std::u16string_view listedIp) {
  cam.DeviceIndex(row);
  selected.IpAddress = listedIp;
  selected.SubnetMask = cam.DeviceSubnetMask();
  selected.DefaultGateway = cam.DeviceGateway();
  cam.ModeFlag(0);
  cam.DeviceIndex(row);
  protocol = cam.DeviceKind();
  const bool onvif = protocol == device::DeviceProtocol::Onvif;
  if (onvif && !cam.InsideSearchedNetworks(listedIp)) {
    return Opening::OutsideNetworks;
  }
  camTemp.ModeFlag(0);
  camTemp.TargetIp(cam.DeviceIp());
  camTemp.TargetMac(cam.DeviceMac());
  camTemp.TargetPort(kConfigPort);
  camTemp.ModeFlag(0);
  // The result is a 16-bit number; 0 is no answer.
  if (static_cast<int16_t>(camTemp.Connect()) == device::kConnectFailed) {
    return NotConnectedAs(onvif, camTemp);
  }
  selected.DeviceType = camTemp.GetIntParam(u"DeviceType");
  return camTemp.LastOutcome() == device::CallOutcome::NoAnswer ? Opening::NoAnswer
                                                                : Opening::Answered;
}

std::optional<std::u16string> WhyNothingOpens(Opening opening, std::u16string_view address,
                                              std::u16string_view refusal) {
  switch (opening) {
  case Opening::NoAnswer:
    return std::u16string(kNoAnswerMessage);
  case Opening::OutsideNetworks:
    return u"The camera at " + std::u16string(address) +
           u" is outside this computer's "
           u"networks. It is an ONVIF camera, and ONVIF cannot reach a camera outside this "
           u"computer's networks, so its address cannot be repaired from here.\nTo set it up, "
           u"give this computer an address in the camera's network, or add a route to that "
           u"network, then search again.";
  case Opening::Refused:
    return u"The camera refused the connection. " + std::u16string(refusal) +
           u"\nNothing has been changed in the camera.";
  case Opening::Answered:
  case Opening::NotConnected:
    break;
  }
  return std::nullopt;
}

} // namespace qzr::app
