#include "repair/FrmChangeIPAddress.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "app/FrmMain.h"
#include "app/LostRestart.h"
#include "app/MacText.h"
#include "app/Messages.h"
#include "app/WindowText.h"
#include "platform/Buttons.h"
#include "platform/Services.h"
#include "repair/FrmChackPassWord.h"
#include "repair/RepairCalls.h"
#include "repair/RepairRoad.h"
#include "wizard/AddressClash.h"

namespace qzr::repair {

using app::Q;

FrmChangeIPAddress::FrmChangeIPAddress(RepairRoad& road) : RepairDialog(road) {
  setFixedSize(360, 268);
  QGroupBox* heading = Frame(QRect(12, 8, 336, 44));
  Label1 = Label(heading, QStringLiteral("Change IP Address"), QRect(10, 8, 316, 28));
  QFont bold(QStringLiteral("Arial"), 11);
  bold.setBold(true);
  Label1->setFont(bold);
  QGroupBox* fields = Frame(QRect(12, 58, 336, 160));
  // Which camera is repaired, so that the user can tell it from the rest.
  LblMacName = Label(fields, QStringLiteral("Mac Address"), QRect(10, 10, 110, 26));
  LblMac = Label(fields, QString(), QRect(126, 10, 196, 26));
  LblMac->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Label4 = Label(fields, QStringLiteral("IP Address "), QRect(10, 48, 110, 26));
  Text1 = Field(fields, QRect(126, 48, 196, 26));
  Label5 = Label(fields, QStringLiteral("Subnet Mask"), QRect(10, 86, 110, 26));
  Text2 = Field(fields, QRect(126, 86, 196, 26));
  Label6 = Label(fields, QStringLiteral("Gateway"), QRect(10, 124, 110, 26));
  Text3 = Field(fields, QRect(126, 124, 196, 26));
  CmdOk = Button(QStringLiteral("OK"), QRect(140, 228, 80, 30));
  setTabOrder(CmdOk, Text1);
  setTabOrder(Text1, Text2);
  setTabOrder(Text2, Text3);
  platform::OnPress(CmdOk, [this] { CmdOk_Click(); });
}

void FrmChangeIPAddress::Form_Load() {
  // The camera the road was opened on, whatever row was clicked meanwhile.
  const device::SelectedCamera& camera = road_.app.RoadCamera();
  LblMac->setText(Q(app::FormatMacHex(road_.app.CamTemp.TargetMac())));
  Text1->setText(Q(camera.IpAddress));
  Text2->setText(Q(camera.SubnetMask));
  Text3->setText(Q(camera.DefaultGateway));
}

void FrmChangeIPAddress::Form_QueryUnload() {
  road_.Close();
}

void FrmChangeIPAddress::CmdOk_Click() {
  platform::Services& services = platform::TheServices();
  app::App& app = road_.app;
  services.SetBusy(true);
  // The texts go to the camera as typed; the camera is the judge. When a call
  // fails, nothing restarts and the user is told why.
  const NewNetwork typed{Text1->text().toStdU16String(), Text2->text().toStdU16String(),
                         Text3->text().toStdU16String()};
  if (const auto taken = wizard::AddressTakenMessage(app.CamTemp, typed.address)) {
    services.SetBusy(false);
    ShowError(Q(*taken));
    Text1->setFocus();
    Text1->selectAll();
    return;
  }
  bool loginRefused = false;
  const device::ApplyState state =
      WriteNetworkInSession(app.CamTemp, app.SelectedCamera, typed,
                            road_.provedAccount.value_or(ProvedAccount{}), loginRefused);
  if (!app::WaitForRestart(
          app.CamTemp, state, [&] { services.Wait(this, kRestartWait); },
          [this](std::u16string_view text) { ShowError(Q(text)); })) {
    services.SetBusy(false);
    if (state == device::ApplyState::Unknown) {
      ShowError(Q(app::kRestartNotAppliedMessage));
    } else if (loginRefused) {
      ReportSessionClosed();
    } else {
      ReportFailedCall();
    }
    return;
  }
  // Both roads end, so that no window keeps an earlier camera's values.
  app.ShowFreshList(app.frmMain().pos());
  services.SetBusy(false);
}

// The session ended and the account was not taken again: it is proved
// anew in the login dialog.
void FrmChangeIPAddress::ReportSessionClosed() {
  ShowError(Q(app::kSessionClosedMessage));
  road_.provedAccount.reset();
  road_.frmChackPassWord().Show();
  road_.frmChangeIPAddress.Unload();
}

void FrmChangeIPAddress::ReportFailedCall() {
  device::DeviceAgent& camTemp = road_.app.CamTemp;
  switch (camTemp.LastOutcome()) {
  case device::CallOutcome::NotLoggedIn:
    ReportSessionClosed();
    break;
  case device::CallOutcome::Refused:
    // The camera's own words, said once.
    ShowError(QStringLiteral("%1\nNothing has been changed in the camera.")
                  .arg(Q(camTemp.LastRefusal())));
    break;
  default:
    ShowError(Q(app::kNoAnswerMessage));
    break;
  }
}

} // namespace qzr::repair
