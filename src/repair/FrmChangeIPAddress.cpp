#include "repair/FrmChangeIPAddress.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "app/FrmMain.h"
#include "app/MacText.h"
#include "platform/Services.h"

namespace qzr::repair {
namespace {

QString Q(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

} // namespace

FrmChangeIPAddress::FrmChangeIPAddress(app::App& app) : app_(app) {
  setFixedSize(360, 230);
  QGroupBox* heading = Frame(QRect(12, 8, 336, 44));
  Label1 = Label(heading, QStringLiteral("Change IP Address"), QRect(10, 8, 316, 28));
  QFont bold(QStringLiteral("Arial"), 11);
  bold.setBold(true);
  Label1->setFont(bold);
  QGroupBox* fields = Frame(QRect(12, 58, 336, 122));
  Label4 = Label(fields, QStringLiteral("IP Address "), QRect(10, 10, 110, 26));
  Text1 = Field(fields, QRect(126, 10, 196, 26));
  Label5 = Label(fields, QStringLiteral("Subnet Mask"), QRect(10, 48, 110, 26));
  Text2 = Field(fields, QRect(126, 48, 196, 26));
  Label6 = Label(fields, QStringLiteral("Gateway"), QRect(10, 86, 110, 26));
  Text3 = Field(fields, QRect(126, 86, 196, 26));
  CmdOk = Button(QStringLiteral("OK"), QRect(140, 190, 80, 30));
  setTabOrder(CmdOk, Text1);
  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Text3);
  connect(CmdOk, &QPushButton::clicked, this, [this] { CmdOk_Click(); });
}

void FrmChangeIPAddress::Form_Load() {
  Text1->setText(Q(app_.SelectedCamera.IpAddress));
  Text2->setText(Q(app_.SelectedCamera.SubnetMask));
  Text3->setText(Q(app_.SelectedCamera.DefaultGateway));
}

void FrmChangeIPAddress::CmdOk_Click() {
  platform::Services& services = platform::TheServices();
  device::DeviceAgent& camTemp = app_.CamTemp;
  device::SelectedCamera& camera = app_.SelectedCamera;
  services.SetBusy(true);
  camera.MacAddress = app::FormatMacHex(camTemp.TargetMac());
  camTemp.TargetMac(app::ParseMacHex(camera.MacAddress));
  camera.SubnetMask = Text2->text().toStdU16String();
  camera.IpAddress = Text1->text().toStdU16String();
  camera.DefaultGateway = Text3->text().toStdU16String();
  // The texts go to the camera as typed; the camera is the judge. When it
  // refuses, nothing restarts and the dialog stays open for a correction.
  if (!camTemp.SetNetwork(camera.IpAddress, camera.SubnetMask, camera.DefaultGateway) ||
      !camTemp.Restart(1, 0)) {
    services.SetBusy(false);
    ShowError(QStringLiteral("The camera refused the new network settings. %1")
                  .arg(Q(camTemp.LastRefusal())));
    return;
  }
  services.Wait(kRestartWait);
  app_.frmMain.Unload();
  app_.frmMain().Show();
  app_.frmChangeIPAddress.Unload();
  services.SetBusy(false);
}

} // namespace qzr::repair
