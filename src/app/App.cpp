#include "app/App.h"

#include "app/FrmAbout.h"
#include "app/FrmMain.h"
#include "app/FrmSysAbout.h"
#include "bits/BitOps.h"
#include "platform/Services.h"

namespace qzr::app {
namespace {

// Where Wizard leads before the roads are given: nowhere, and never open.
class NoRoad : public Road {
public:
  void Open() override {}
  void Close() override {}
  bool IsOpen() const override { return false; }
};

NoRoad theNoRoad;

} // namespace

App::App(device::DeviceAgent& camAgent, device::DeviceAgent& camTempAgent)
    : cam(camAgent), CamTemp(camTempAgent), frmAbout(*this), frmMain(*this), frmSysAbout(*this),
      wizard_(&theNoRoad), repair_(&theNoRoad) {
  // The bit utilities report their errors in a message box with an OK button
  // only and no icon, titled with the routine's name.
  modBitOps::SetErrorReporter([](std::string_view title, std::string_view text) {
    platform::TheServices().ShowMessage(
        nullptr, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
        platform::MessageIcon::None);
  });
}

App::~App() {
  modBitOps::SetErrorReporter({});
}

void App::UseRoads(Road& wizard, Road& repair) {
  wizard_ = &wizard;
  repair_ = &repair;
}

bool App::RoadOpenOnOtherCamera(std::u16string_view mac) const {
  return (wizard_->IsOpen() || repair_->IsOpen()) && mac != roadCamera_.MacAddress;
}

void App::BringOpenRoadForward() {
  for (Road* road : {wizard_, repair_}) {
    if (road->IsOpen()) {
      road->Open();
    }
  }
}

void App::Start() {
  frmAbout();
}

void App::ShowFreshList(QPoint where) {
  const platform::ScreenHandover handover;
  wizard_->Close();
  repair_->Close();
  frmMain.Unload();
  freshList_ = FreshList{where, roadCamera_.MacAddress};
  frmMain().Show(); // loading shows it at where before the search
  freshList_.reset();
}

} // namespace qzr::app
