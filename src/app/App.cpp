#include "app/App.h"

#include "app/FrmAbout.h"
#include "app/FrmMain.h"
#include "app/FrmSysAbout.h"
#include "bits/BitOps.h"
#include "platform/Services.h"

namespace qzr::app {

App::App(device::DeviceAgent& camAgent, device::DeviceAgent& camTempAgent)
    : cam(camAgent), CamTemp(camTempAgent), frmAbout(*this), frmMain(*this), frmSysAbout(*this),
      frmMessage(*this), frmChackPassWord(*this), frmChangeIPAddress(*this), frmSetPassword(*this),
      frmSetIPAddress(*this), frmWireless(*this), frmSetupEnd(*this), frmsetLanEnd(*this) {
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

void App::Start() {
  frmAbout();
}

} // namespace qzr::app
