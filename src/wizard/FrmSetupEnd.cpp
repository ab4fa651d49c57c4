#include "wizard/FrmSetupEnd.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/DragWindow.h"
#include "wizard/FrmWireless.h"
#include "wizard/PageChecks.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {
namespace {

// The channel and key rows of a camera whose protocol sets neither.
const QString kKeptByTheCamera = QStringLiteral("(kept by the camera)");

} // namespace

FrmSetupEnd::FrmSetupEnd(WizardRoad& road)
    : SummaryPage(road, {QStringLiteral("Admin ID :"), QStringLiteral("Password :"),
                         QStringLiteral("IP Address :"), QStringLiteral("Subnet :"),
                         QStringLiteral("SSID :"), QStringLiteral("Channel :"),
                         QStringLiteral("WEP Key :")}),
      LblID(Row(0)), LblPassWord(Row(1)), LblIP(Row(2)), LblSubnet(Row(3)), LblSSID(Row(4)),
      LblChannel(Row(5)), LblWebKey(Row(6)) {}

void FrmSetupEnd::Form_Activate() {
  app::ReinstallDragWindowProc(this);
  ShowAccountAndAddress(LblID, LblPassWord, LblIP, LblSubnet);
  const FrmWireless& wireless = road_.frmWireless();
  LblSSID->setText(wireless.txtWlanESSID->text());
  if (!wireless.OffersChannelAndKey()) {
    LblChannel->setText(kKeptByTheCamera);
    LblWebKey->setText(kKeptByTheCamera);
    return;
  }
  LblChannel->setText(wireless.CboChannel->currentText());
  // Masked by length; an empty current key leaves the label as it was.
  if (const auto key = SummaryKey(wireless.CheckEWK->isChecked(), Text(wireless.txtNewWlanWEPKey),
                                  Text(wireless.txtWlanWEPKey))) {
    LblWebKey->setText(QString::fromStdU16String(*key));
  }
}

void FrmSetupEnd::CmdBack_Click() {
  LeaveFor(road_.frmWireless());
}

void FrmSetupEnd::CmdRestart_Click() {
  FrmWireless& wireless = road_.frmWireless();
  int16_t channel = 0; // not written where the page offers none
  if (wireless.OffersChannelAndKey()) {
    const auto parsed = ParseChannel(wireless.CboChannel->currentText().toStdU16String());
    if (!parsed) {
      // Nothing has been written: back to the channel.
      ShowProblem(QString::fromStdU16String(std::u16string(kChannelMessage)));
      CmdBack_Click();
      wireless.FocusChannel();
      return;
    }
    channel = *parsed;
  }
  ApplyValues values = AccountAndAddress();
  values.wireless = wireless.Choices(channel);
  if (!ApplyAndWait(values, kWirelessRestartWait)) {
    return;
  }
  EndWithFreshList();
}

} // namespace qzr::wizard
