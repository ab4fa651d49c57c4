// The ONVIF agent's reading of a camera's answers: any bytes are read as a
// SOAP answer and, when they are one, by every reader the agent applies to
// a device service's payload. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/onvif/Answers.h"
#include "device/onvif/Soap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qzr::device::onvif;
  const auto answer =
      SoapAnswer::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer) {
    return 0;
  }
  const pugi::xml_node payload = answer->payload();
  CameraTime(payload);
  FirstIpv4Interface(payload);
  ReportsWirelessInterface(payload);
  DefaultGateway(payload);
  Usernames(payload);
  RebootNeeded(payload);
  return 0;
}
