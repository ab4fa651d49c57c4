#include "wizard/FrmWireless.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/WindowText.h"
#include "device/protocol/DeviceFacts.h"
#include "platform/Buttons.h"
#include "platform/Services.h"
#include "wizard/ChannelBox.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetupEnd.h"
#include "wizard/PageChecks.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {

// The page has the size of the other pages, so that its buttons stand where
// theirs do: the connection modes lie side by side in one row.
FrmWireless::FrmWireless(WizardRoad& road) : WizardPage(road, QSize(600, 430)) {
  PaintText(QRect(30, 84, 300, 26), QStringLiteral("Wireless Interface"), true);

  PaintText(QRect(30, 116, 170, 24), QStringLiteral("Connection Mode:"));
  PaintFrame(QRect(200, 112, 380, 34)); // SSFrame1
  modeGroup_ = new QButtonGroup(this);
  optConnectionMode = {
      Option(modeGroup_, QStringLiteral("Infrastructure"), QRect(210, 118, 130, 22)),
      Option(modeGroup_, QStringLiteral("802.11 Adhoc"), QRect(344, 118, 126, 22)),
      Option(modeGroup_, QStringLiteral("Adhoc"), QRect(474, 118, 100, 22))};

  PaintText(QRect(30, 156, 170, 26), QStringLiteral("Network Name (SSID):"));
  txtWlanESSID = Field(QRect(200, 156, 220, 26));
  PaintText(QRect(30, 190, 170, 26), QStringLiteral("Wireless Channel:"));
  CboChannel = new ChannelBox(this);
  CboChannel->setGeometry(200, 190, 90, 26);
  CboChannel->setEditable(true);
  // A typed channel stays a text; it never becomes an entry of the list.
  CboChannel->setInsertPolicy(QComboBox::NoInsert);
  PaintText(QRect(30, 224, 170, 26), QStringLiteral("Old Encryption WEP Key:"));
  txtWlanWEPKey = MaskedField(QRect(200, 224, 220, 26));
  PaintFrame(QRect(430, 220, 150, 34)); // SSFrame2
  formatGroup_ = new QButtonGroup(this);
  optWEPKeyFormat = {Option(formatGroup_, QStringLiteral("ASCII"), QRect(440, 226, 66, 22)),
                     Option(formatGroup_, QStringLiteral("HEX"), QRect(510, 226, 62, 22))};

  // The frame titled "Change Encryption WEP Key"; its check box is the title.
  PaintFrame(QRect(22, 262, 558, 104));
  CheckEWK = CheckBox(QStringLiteral("Change Encryption WEP Key"), QRect(32, 268, 300, 24));
  PaintText(QRect(40, 298, 160, 26), QStringLiteral("New Encryption WEP Key:"));
  txtNewWlanWEPKey = MaskedField(QRect(200, 298, 220, 26));
  PaintText(QRect(40, 332, 160, 26), QStringLiteral("Reconfirm WEP Key:"));
  txtWlanWEPKeyConfirm = MaskedField(QRect(200, 332, 220, 26));

  std::tie(CmdBack, CmdNext, ComExit) = NavigationButtons();
  SetTabOrder({optConnectionMode[0], optConnectionMode[1], optConnectionMode[2], txtWlanESSID,
               CboChannel, txtWlanWEPKey, optWEPKeyFormat[0], optWEPKeyFormat[1], CheckEWK, CmdBack,
               CmdNext, ComExit, txtNewWlanWEPKey, txtWlanWEPKeyConfirm});

  connect(CheckEWK, &QCheckBox::toggled, this, [this] { CheckEWK_Click(); });
  connect(formatGroup_, &QButtonGroup::idToggled, this, [this](int, bool selected) {
    if (selected) {
      optWEPKeyFormat_Click();
    }
  });
  for (QLineEdit* field : {txtNewWlanWEPKey, txtWlanWEPKeyConfirm}) {
    connect(field, &QLineEdit::textChanged, this, [this, field] { KeepTypingLimit(field); });
  }
  platform::OnPress(CmdNext, [this] { CmdNext_Click(); });
  platform::OnPress(CmdBack, [this] { CmdBack_Click(); });
  platform::OnPress(ComExit, [this] { ComExit_Click(); });
}

void FrmWireless::Form_Load() {
  protocol_ = app_.SelectedProtocol;
  if (!OffersChannelAndKey()) {
    OfferModeAndNameOnly();
  }
  if (const auto reading = ReadWireless(app_.CamTemp, protocol_)) {
    ShowCameraSettings(*reading);
    answered_ = true;
  }
  app::InstallDragWindowProc(this);
}

void FrmWireless::OfferModeAndNameOnly() {
  for (QWidget* control : std::initializer_list<QWidget*>{
           CboChannel, txtWlanWEPKey, optWEPKeyFormat[0], optWEPKeyFormat[1], CheckEWK,
           txtNewWlanWEPKey, txtWlanWEPKeyConfirm}) {
    control->hide();
  }
  // Everything painted from the channel down to the buttons.
  UnpaintWithin(QRect(20, 186, 562, 184));
  PaintText(QRect(30, 194, 540, 52),
            QStringLiteral("This camera is set up through ONVIF, which sets neither the wireless "
                           "channel nor a WEP key: the camera keeps its own."));
}

void FrmWireless::ShowCameraSettings(const WirelessReading& reading) {
  if (reading.mode >= 0 && reading.mode < static_cast<int16_t>(optConnectionMode.size())) {
    optConnectionMode[static_cast<size_t>(reading.mode)]->setChecked(true);
  }
  txtWlanESSID->setText(app::Q(reading.networkName));
  optWEPKeyFormat[reading.hexFormat ? 1 : 0]->setChecked(true);
  SetNewKeyLimit(wizard::NewKeyLimit(reading.hexFormat));
  txtWlanWEPKey->setText(app::Q(reading.keyShown));
  for (int entry = protocol::kFirstChannel; entry <= protocol::kLastChannel; ++entry) {
    CboChannel->addItem(QString::number(entry));
  }
  // The camera's channel, highlighted in the list when the list offers it,
  // else shown as the box's text.
  const QString channel = QString::number(reading.channel);
  CboChannel->setCurrentIndex(CboChannel->findText(channel));
  CboChannel->setEditText(channel);
}

void FrmWireless::Form_Activate() {
  app::ReinstallDragWindowProc(this);
  if (!CheckEWK->isChecked()) {
    SetNewValueFields(false, {txtNewWlanWEPKey, txtWlanWEPKeyConfirm});
  }
  SetNewValueFields(false, {txtWlanWEPKey});
}

void FrmWireless::CheckEWK_Click() {
  SetNewValueFields(CheckEWK->isChecked(), {txtNewWlanWEPKey, txtWlanWEPKeyConfirm});
}

void FrmWireless::optWEPKeyFormat_Click() {
  if (optWEPKeyFormat[0]->isChecked()) {
    SetNewKeyLimit(wizard::NewKeyLimit(false));
  } else if (optWEPKeyFormat[1]->isChecked()) {
    SetNewKeyLimit(wizard::NewKeyLimit(true));
  }
}

void FrmWireless::SetNewKeyLimit(int limit) {
  newKeyLimit_ = limit;
  KeepTypingLimit(txtNewWlanWEPKey);
  KeepTypingLimit(txtWlanWEPKeyConfirm);
}

void FrmWireless::KeepTypingLimit(QLineEdit* field) const {
  field->setMaxLength(std::max(newKeyLimit_, static_cast<int>(field->text().size())));
}

KeyFormat FrmWireless::SelectedKeyFormat() const {
  if (optWEPKeyFormat[0]->isChecked()) {
    return KeyFormat::Text;
  }
  return optWEPKeyFormat[1]->isChecked() ? KeyFormat::Hex : KeyFormat::None;
}

void FrmWireless::CmdNext_Click() {
  if (const auto error =
          CheckWireless(Text(txtWlanESSID), CheckEWK->isChecked(), SelectedKeyFormat(),
                        Text(txtNewWlanWEPKey), Text(txtWlanWEPKeyConfirm))) {
    if (error->field == WirelessField::NetworkName) {
      ShowInputError(error->message, txtWlanESSID);
    } else {
      ShowInputError(error->message, txtNewWlanWEPKey, {txtWlanWEPKeyConfirm});
    }
    return;
  }
  // The channel box takes typed text too: checked here, where it was typed.
  if (OffersChannelAndKey() && !ParseChannel(CboChannel->currentText().toStdU16String())) {
    ShowProblem(app::Q(kChannelMessage));
    FocusChannel();
    return;
  }
  platform::TheServices().SetBusy(false);
  LeaveFor(road_.frmSetupEnd());
}

void FrmWireless::CmdBack_Click() {
  LeaveFor(road_.frmSetIPAddress());
}

void FrmWireless::ComExit_Click() {
  ExitProgram();
}

void FrmWireless::FocusChannel() {
  FocusAndSelectAll(CboChannel, CboChannel->lineEdit());
}

WirelessValues FrmWireless::Choices(int16_t channel) const {
  WirelessValues wireless;
  const int mode = modeGroup_->checkedId();
  if (mode >= 0) {
    wireless.mode = mode;
  }
  wireless.networkName = Text(txtWlanESSID);
  wireless.channel = channel;
  wireless.changeKey = CheckEWK->isChecked();
  wireless.keyFormat = SelectedKeyFormat();
  wireless.newKey = Text(txtNewWlanWEPKey);
  wireless.protocol = protocol_;
  return wireless;
}

} // namespace qzr::wizard
