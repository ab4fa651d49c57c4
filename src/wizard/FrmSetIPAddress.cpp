#include "wizard/FrmSetIPAddress.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/WindowText.h"
#include "bits/BitOps.h"
#include "device/protocol/DeviceFacts.h"
#include "platform/Buttons.h"
#include "platform/Services.h"
#include "wizard/AddressClash.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmWireless.h"
#include "wizard/FrmsetLanEnd.h"
#include "wizard/PageChecks.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {

FrmSetIPAddress::FrmSetIPAddress(WizardRoad& road) : WizardPage(road, QSize(600, 430)) {
  PaintText(QRect(30, 88, 300, 28), QStringLiteral("Set IP Address"), true);
  PaintText(QRect(70, 140, 150, 26), QStringLiteral("IP Address"));
  TxtIPAddress = Field(QRect(230, 140, 200, 26));
  PaintText(QRect(70, 190, 150, 26), QStringLiteral("Subnet Mask"));
  TxtSubnetMask = Field(QRect(230, 190, 200, 26));
  PaintText(QRect(70, 240, 150, 26), QStringLiteral("Default Gateway"));
  TxtGateway = Field(QRect(230, 240, 200, 26));

  std::tie(CmdBack, CmdNext, CmdExit) = NavigationButtons();
  SetTabOrder({TxtSubnetMask, CmdBack, CmdNext, CmdExit, TxtGateway, TxtIPAddress});

  platform::OnPress(CmdNext, [this] { CmdNext_Click(); });
  platform::OnPress(CmdBack, [this] { CmdBack_Click(); });
  platform::OnPress(CmdExit, [this] { CmdExit_Click(); });
}

void FrmSetIPAddress::Form_Load() {
  // The camera the list selected when the wizard started. An ONVIF camera
  // tells its mask and gateway only after a login: the list has none, and
  // they are read from the camera the account page logged in to.
  const auto listedOrRead = [this](std::u16string listed, std::u16string_view name) {
    return app::Q(listed.empty() ? app_.CamTemp.GetStrParam(name) : listed);
  };
  TxtIPAddress->setText(app::Q(app_.cam.DeviceIp()));
  TxtSubnetMask->setText(listedOrRead(app_.cam.DeviceSubnetMask(), u"SysSubnetMask"));
  TxtGateway->setText(listedOrRead(app_.cam.DeviceGateway(), u"SysDefaultGateway"));
  app::InstallDragWindowProc(this);
}

void FrmSetIPAddress::Form_Activate() {
  app::ReinstallDragWindowProc(this);
}

void FrmSetIPAddress::Form_Unload() {
  app::RestoreWindowProc(this);
}

void FrmSetIPAddress::CmdNext_Click() {
  if (const auto error = CheckAddress(Text(TxtIPAddress), Text(TxtSubnetMask))) {
    QLineEdit* field = error->field == AddressField::IpAddress ? TxtIPAddress : TxtSubnetMask;
    ShowInputError(error->message, field);
    return;
  }
  platform::Services& services = platform::TheServices();
  services.SetBusy(true);
  if (const auto taken = AddressTakenMessage(app_.CamTemp, Text(TxtIPAddress))) {
    services.SetBusy(false);
    ShowInputError(*taken, TxtIPAddress);
    return;
  }
  if (!modBitOps::BitTestLong(app_.SelectedCamera.DeviceType, protocol::kWirelessModelBitNumber)) {
    LeaveFor(road_.frmsetLanEnd());
  } else if (FrmWireless& wireless = road_.frmWireless(); wireless.CameraAnswered()) {
    LeaveFor(wireless);
  } else {
    // The page stays closed and reads again on the next Next.
    road_.frmWireless.Unload();
    services.SetBusy(false);
    ReportFailedCall();
    return;
  }
  services.SetBusy(false);
}

void FrmSetIPAddress::CmdBack_Click() {
  LeaveFor(road_.frmSetPassword());
}

void FrmSetIPAddress::CmdExit_Click() {
  ExitProgram();
}

IpValues FrmSetIPAddress::Address() const {
  return {Text(TxtIPAddress), Text(TxtSubnetMask), Text(TxtGateway)};
}

} // namespace qzr::wizard
