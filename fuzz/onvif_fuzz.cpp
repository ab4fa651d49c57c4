// The ONVIF face's parsing: any bytes are read as an HTTP request, whose
// body the device service answers (over both transports, with and without
// a user); the same bytes as a WS-Discovery datagram read to a probe or to
// nothing. Nothing may crash, hang or grow: each request is judged by the
// same long-lived services, whose replay and nonce memories are bounded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "DeviceService.h"
#include "Discovery.h"
#include "Http.h"
#include "device/protocol/Auth.h"

namespace {

using namespace qzr::camd;

class Door : public onvif::CameraDoor {
public:
  explicit Door(bool user) {
    settings_.mac = {0x02, 0x51, 0x5A, 0, 0, 1};
    settings_.address = "10.0.0.20";
    settings_.mask = "255.255.255.0";
    settings_.gateway = "10.0.0.1";
    settings_.adminId = "admin";
    // A password set through the service is registered at the least cost.
    settings_.admin.cost = qzr::protocol::auth::kMinimumCost;
    settings_.onvifPassword = user ? "admin" : "";
    start_ = settings_;
  }
  const CameraSettings& Settings() const override { return settings_; }
  bool Save(const CameraSettings&) override { return true; }
  // Each input starts from the same camera; the verifier is left alone (no
  // hashing of passwords in the loop).
  void Adopt(const CameraSettings& next) override {
    settings_ = start_;
    settings_.address = next.address;
  }
  void Restart(const CameraSettings&) override {}

private:
  CameraSettings settings_;
  CameraSettings start_;
};

struct Services {
  Door withUser{true};
  Door factory{false};
  onvif::DeviceService secured{withUser, {}};
  onvif::DeviceService open{factory, [] {
                              onvif::ServiceOptions options;
                              options.factoryState = true;
                              options.httpsPort = 443;
                              return options;
                            }()};
};

Services& Shared() {
  static const bool initialised = qzr::protocol::auth::Initialise();
  (void)initialised;
  static Services services;
  return services;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto probe = onvif::discovery::ReadProbe(bytes)) {
    onvif::discovery::Wants(*probe, onvif::discovery::ScopesOf(Shared().withUser.Settings()));
  }
  const onvif::http::Parsed parsed = onvif::http::ParseRequest(bytes);
  if (parsed.state == onvif::http::Parsed::State::Complete) {
    if (parsed.consumed > size) {
      __builtin_trap();
    }
    onvif::http::Request request = parsed.request;
    request.source = "127.0.0.1";
    Shared().secured.Handle(request, onvif::Transport::Http);
    Shared().open.Handle(request, onvif::Transport::Https);
  }
  // The body alone, as a client's envelope.
  onvif::http::Request direct;
  direct.method = "POST";
  direct.target = "/onvif/device_service";
  direct.body = std::string(bytes);
  Shared().secured.Handle(direct, onvif::Transport::Http);
  Shared().open.Handle(direct, onvif::Transport::Http);
  return 0;
}
