#include "wizard/FrmSetupEnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmMain.h"
#include "wizard/FrmWireless.h"
#include "wizard/PageChecks.h"

namespace qzr::wizard {

FrmSetupEnd::FrmSetupEnd(app::App& app)
    : SummaryPage(app, {QStringLiteral("Admin ID :"), QStringLiteral("Password :"),
                        QStringLiteral("IP Address :"), QStringLiteral("Subnet :"),
                        QStringLiteral("SSID :"), QStringLiteral("Channel :"),
                        QStringLiteral("WEP Key :")}),
      LblID(Row(0)), LblPassWord(Row(1)), LblIP(Row(2)), LblSubnet(Row(3)), LblSSID(Row(4)),
      LblChannel(Row(5)), LblWebKey(Row(6)) {}

void FrmSetupEnd::Form_Activate() {
  app::ReinstallDragWindowProc(this);
  ShowAccountAndAddress(LblID, LblPassWord, LblIP, LblSubnet);
  const FrmWireless& wireless = app_.frmWireless();
  LblSSID->setText(wireless.txtWlanESSID->text());
  LblChannel->setText(wireless.CboChannel->currentText());
  // Masked by length; an empty current key leaves the label as it was.
  if (const auto key = SummaryKey(wireless.CheckEWK->isChecked(), Text(wireless.txtNewWlanWEPKey),
                                  Text(wireless.txtWlanWEPKey))) {
    LblWebKey->setText(QString::fromStdU16String(*key));
  }
}

void FrmSetupEnd::CmdBack_Click() {
  LeaveFor(app_.frmWireless());
}

void FrmSetupEnd::CmdRestart_Click() {
  FrmWireless& wireless = app_.frmWireless();
  const auto channel = ParseChannel(wireless.CboChannel->currentText().toStdU16String());
  if (!channel) {
    // Nothing has been written: back to the channel.
    ShowProblem(QString::fromStdU16String(std::u16string(kChannelMessage)));
    CmdBack_Click();
    wireless.FocusChannel();
    return;
  }
  ApplyValues values = AccountAndAddress();
  values.wireless = wireless.Choices(*channel);
  if (!ApplyAndWait(values, kWirelessRestartWait)) {
    return;
  }
  app_.frmChackPassWord.Unload();
  app_.frmSetIPAddress.Unload();
  app_.frmSetPassword.Unload();
  app_.frmWireless.Unload();
  app_.frmMain.Unload();
  ShowInPlace(app_.frmMain());
  app_.frmSetupEnd.Unload();
}

} // namespace qzr::wizard
