#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/App.h"
#include "app/FrmMain.h"
#include "repair/RepairRoad.h"
#include "support/FakeAgent.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"
#include "wizard/WizardRoad.h"

// The program's windows offscreen, with both roads, recording agents and
// recorded services.
class WindowFixture : public testing::Test {
protected:
  WindowFixture() { app->UseRoads(*wizard, *repair); }
  ~WindowFixture() override {
    wizard.reset();
    repair.reset();
    app.reset();
    Settle();
  }

  // Starts the program: the camera list, filled by a search.
  qzr::app::FrmMain& Start() {
    app->Start();
    Settle();
    return app->frmMain();
  }

  RecordingServices services;
  FakeAgent cam;
  FakeAgent camTemp;
  std::unique_ptr<qzr::app::App> app = std::make_unique<qzr::app::App>(cam, camTemp);
  std::unique_ptr<qzr::wizard::WizardRoad> wizard = std::make_unique<qzr::wizard::WizardRoad>(*app);
  std::unique_ptr<qzr::repair::RepairRoad> repair = std::make_unique<qzr::repair::RepairRoad>(*app);
};
