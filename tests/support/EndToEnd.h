#pragma once

#include <asio.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DaemonProcess.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "device/MixedDeviceAgent.h"
#include "device/onvif/WsDiscovery.h"
#include "repair/RepairRoad.h"
#include "support/OnvifScratch.h"
#include "support/RecordingServices.h"
#include "support/WaitUntil.h"
#include "support/WindowTestSupport.h"
#include "wizard/WizardRoad.h"

// The ONVIF device service's ports on the simulated cameras of another make.
inline constexpr uint16_t kOnvifHttpPort = 8080;
inline constexpr uint16_t kOnvifHttpsPort = 8443;

// Whether something takes TCP connections at address:port now.
inline bool TakesConnectionsAt(const std::string& address, uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  socket.connect({asio::ip::make_address(address), port}, error);
  return !error;
}

// A second simulator beside the QZR one: cameras of another make that speak
// ONVIF alone, with their WS-Discovery socket on a port of their own.
struct OnvifCameras {
  int cameras = 1;
  bool https = true;
  std::vector<std::string> extraArguments; // --onvif-auth, --onvif-clock-offset, ...

  DaemonProcess::Options DaemonOptions(uint16_t discoveryPort) const {
    DaemonProcess::Options options;
    options.cameras = cameras;
    options.extraArguments = {"--onvif-only",
                              "--first-mac",
                              "00:12:34:00:00:00",
                              "--onvif-port",
                              std::to_string(kOnvifHttpPort),
                              "--onvif-https-port",
                              https ? std::to_string(kOnvifHttpsPort) : "0",
                              "--onvif-discovery-port",
                              std::to_string(discoveryPort)};
    options.extraArguments.insert(options.extraArguments.end(), extraArguments.begin(),
                                  extraArguments.end());
    return options;
  }
};

// The program against a real qzr-camd on loopback, and optionally a second
// one whose cameras speak ONVIF alone: the program's own mixed agents (one
// search over both kinds), both roads and the real windows offscreen, with
// recorded services whose waits last until the restarted camera is back.
class EndToEnd {
public:
  explicit EndToEnd(DaemonProcess::Options options,
                    std::optional<OnvifCameras> onvifCameras = std::nullopt)
      : daemon(std::move(options)), onvif(StartOnvif(onvifCameras)),
        setting(SettingFor(daemon, onvif.get(), onvifDiscoveryPort_)) {
    app->UseRoads(wizard, repair);
    app->Start();
    Settle();
  }
  ~EndToEnd() {
    app.reset();
    Settle();
  }
  EndToEnd(const EndToEnd&) = delete;
  EndToEnd& operator=(const EndToEnd&) = delete;

  qzr::app::FrmMain& List() { return app->frmMain(); }

  // The wait after the coming restart lasts until a camera takes connections
  // at the address it restarts with (on the QZR configuration port, or an
  // ONVIF camera's device service port).
  void RestartsAt(const std::string& address, uint16_t port = qzr::protocol::kConfigPort) {
    services.onWait = [address, port] {
      EXPECT_TRUE(WaitUntil([&] { return TakesConnectionsAt(address, port); }))
          << "no camera came back at " << address;
    };
  }

  // A new agent as the program makes them, sharing what the program's
  // search found.
  std::unique_ptr<qzr::device::MixedDeviceAgent> NewAgent() const {
    return std::make_unique<qzr::device::MixedDeviceAgent>(setting);
  }

private:
  std::unique_ptr<DaemonProcess> StartOnvif(const std::optional<OnvifCameras>& cameras) {
    if (!cameras) {
      return nullptr;
    }
    onvifDiscoveryPort_ = FreeUdpPort();
    return std::make_unique<DaemonProcess>(cameras->DaemonOptions(onvifDiscoveryPort_));
  }

  // As the program's setting from QZR_DISCOVERY and QZR_ONVIF_DISCOVERY:
  // the QZR search goes to the first simulator, the ONVIF probes to the
  // second one's discovery socket (or to the first one's, which has none).
  static qzr::device::AgentSetting
  SettingFor(const DaemonProcess& qzr, const DaemonProcess* onvifDaemon, uint16_t discoveryPort) {
    qzr::device::AgentSetting made;
    made.targets = {qzr.Target()};
    std::optional<asio::ip::udp::endpoint> unicastTo;
    if (onvifDaemon != nullptr) {
      unicastTo.emplace(asio::ip::address_v4::loopback(), discoveryPort);
    }
    made.onvifRoutes = qzr::device::onvif::WsDiscoveryRoutes(made.targets, unicastTo);
    return made;
  }

  uint16_t onvifDiscoveryPort_ = 0;

public:
  ScratchPins pins;
  DaemonProcess daemon;
  std::unique_ptr<DaemonProcess> onvif; // the ONVIF-only cameras, when asked for
  qzr::device::AgentSetting setting;
  RecordingServices services;
  qzr::device::MixedDeviceAgent cam{setting};
  qzr::device::MixedDeviceAgent camTemp{setting};
  std::unique_ptr<qzr::app::App> app = std::make_unique<qzr::app::App>(cam, camTemp);
  qzr::wizard::WizardRoad wizard{*app};
  qzr::repair::RepairRoad repair{*app};
};
