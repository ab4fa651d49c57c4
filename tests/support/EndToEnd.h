#pragma once

#include <memory>
#include <string>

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
// waits last until the restarted camera is back.
class EndToEnd {
public:
  explicit EndToEnd(DaemonProcess::Options options) : daemon(std::move(options)) {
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
  // at the address it restarts with.
  void RestartsAt(const std::string& address) {
    services.onWait = [address] {
      EXPECT_TRUE(AwaitCameraAt(address)) << "no camera came back at " << address;
    };
  }

  DaemonProcess daemon;
  RecordingServices services;
  qzr::device::NetworkDeviceAgent cam{{daemon.Target()}};
  qzr::device::NetworkDeviceAgent camTemp{{daemon.Target()}};
  std::unique_ptr<qzr::app::App> app = std::make_unique<qzr::app::App>(cam, camTemp);
  qzr::wizard::WizardRoad wizard{*app};
  qzr::repair::RepairRoad repair{*app};
};
