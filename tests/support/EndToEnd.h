#pragma once

#include <chrono>
#include <memory>

#include "DaemonProcess.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "device/NetworkDeviceAgent.h"
#include "repair/RepairRoad.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"
#include "wizard/WizardRoad.h"

// The program against a real qzr-camd on loopback: the real network agents,
// both roads and the real windows offscreen, with recorded services whose
// waits last long enough for a simulated camera to restart.
class EndToEnd {
public:
  explicit EndToEnd(DaemonProcess::Options options) : daemon(std::move(options)) {
    services.realWait = std::chrono::milliseconds(700); // the camera boots in 300 ms here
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

  DaemonProcess daemon;
  RecordingServices services;
  qzr::device::NetworkDeviceAgent cam{{daemon.Target()}};
  qzr::device::NetworkDeviceAgent camTemp{{daemon.Target()}};
  std::unique_ptr<qzr::app::App> app = std::make_unique<qzr::app::App>(cam, camTemp);
  qzr::wizard::WizardRoad wizard{*app};
  qzr::repair::RepairRoad repair{*app};
};
