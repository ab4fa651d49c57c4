#include "wizard/FrmSetPassword.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmMain.h"
#include "app/Messages.h"
#include "device/protocol/DeviceFacts.h"
#include "platform/Buttons.h"
#include "platform/Services.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/PageChecks.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {

FrmSetPassword::FrmSetPassword(WizardRoad& road) : WizardPage(road, QSize(600, 430)) {
  PaintText(QRect(30, 82, 540, 40),
            QStringLiteral("You may change the Admin account password by entering in a new "
                           "password. Click Next to continue."));
  PaintText(QRect(30, 130, 100, 26), QStringLiteral("Admin ID:"));
  TxtOldSysAdminID = Field(QRect(130, 130, 150, 26));
  TxtOldSysAdminID->setMaxLength(static_cast<int>(protocol::kAdminIdLimit));
  PaintText(QRect(318, 130, 100, 26), QStringLiteral("Password:"));
  TxtOldPassword = MaskedField(QRect(420, 130, 150, 26));
  TxtOldPassword->setMaxLength(static_cast<int>(protocol::kAdminPasswordLimit));

  // The two frames titled "Change"; each check box stands at its frame's top.
  PaintFrame(QRect(22, 168, 270, 150));
  Check2 = CheckBox(QStringLiteral("Change"), QRect(32, 176, 200, 24));
  PaintText(QRect(34, 222, 96, 26), QStringLiteral("New ID:"));
  TxtNewUserName = Field(QRect(130, 222, 150, 26));
  TxtNewUserName->setMaxLength(static_cast<int>(protocol::kAdminIdLimit));
  PaintText(QRect(34, 266, 96, 26), QStringLiteral("Reconfirm:"));
  TxtUserNameReconfirm = Field(QRect(130, 266, 150, 26));
  TxtUserNameReconfirm->setMaxLength(static_cast<int>(protocol::kAdminIdLimit));

  PaintFrame(QRect(306, 168, 274, 150));
  Check1 = CheckBox(QStringLiteral("Change"), QRect(316, 176, 200, 24));
  PaintText(QRect(318, 222, 100, 26), QStringLiteral("New Password:"));
  TxtNewPassword = MaskedField(QRect(420, 222, 150, 26));
  TxtNewPassword->setMaxLength(static_cast<int>(protocol::kAdminPasswordLimit));
  PaintText(QRect(318, 266, 100, 26), QStringLiteral("Reconfirm:"));
  TxtReconfirm = MaskedField(QRect(420, 266, 150, 26));
  TxtReconfirm->setMaxLength(static_cast<int>(protocol::kAdminPasswordLimit));

  std::tie(CmdBack, CmdNext, CmdExit) = NavigationButtons();
  SetTabOrder({TxtOldSysAdminID, TxtOldPassword, CmdBack, CmdNext, CmdExit, Check2, Check1,
               TxtNewUserName, TxtUserNameReconfirm, TxtNewPassword, TxtReconfirm});

  connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
  connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
  platform::OnPress(CmdNext, [this] { CmdNext_Click(); });
  platform::OnPress(CmdBack, [this] { CmdBack_Click(); });
  platform::OnPress(CmdExit, [this] { CmdExit_Click(); });
}

void FrmSetPassword::Form_Load() {
  app::InstallDragWindowProc(this);
  app_.CamTemp.Connect();
  ReadCameraAdminId();
  if (app_.SelectedProtocol == device::DeviceProtocol::Onvif) {
    // One line under the two frames, clear of their fields and the buttons.
    PaintText(QRect(30, 326, 540, 24),
              QStringLiteral("An ONVIF camera keeps the Admin ID it has."));
  }
}

// ONVIF renames no account: once the login has proved the account, a new ID
// for an ONVIF camera that has its administrator is refused here rather than
// at Restart. A camera with no user yet names none and takes any, for its
// first administrator.
std::optional<std::u16string> FrmSetPassword::OnvifIdKept() {
  if (app_.SelectedProtocol != device::DeviceProtocol::Onvif || !Check2->isChecked()) {
    return std::nullopt;
  }
  const std::u16string id = app_.CamTemp.GetStrParam(u"SysAdminID");
  if (app_.CamTemp.LastOutcome() != device::CallOutcome::Answered || id.empty() ||
      id == Text(TxtNewUserName)) {
    return std::nullopt;
  }
  return u"The administrator of an ONVIF camera keeps its ID (" + id +
         u"). Clear Change, or type that ID.";
}

// An ONVIF camera refuses the right password too when ONVIF is off or keeps
// users of its own, when it is not activated, or while it locks logins out;
// the agent's refusal says what to do on the camera's web page. A login the
// agent did not send at all (the camera offers less than it did when first
// seen) is told in the agent's words alone: the camera did answer.
std::u16string FrmSetPassword::AccountErrorText(const InputError<AccountField>& error) {
  device::DeviceAgent& camera = app_.CamTemp;
  if (app_.SelectedProtocol != device::DeviceProtocol::Onvif ||
      error.field != AccountField::OldPassword ||
      camera.LastOutcome() != device::CallOutcome::Refused || camera.LastRefusal().empty()) {
    return std::u16string(error.message);
  }
  if (error.message == app::kNoAnswerMessage) {
    return camera.LastRefusal();
  }
  return std::u16string(error.message) + u"\n\n" + camera.LastRefusal();
}

void FrmSetPassword::Form_Activate() {
  app::ReinstallDragWindowProc(this);
  ReadCameraAdminId();
  if (!Check2->isChecked()) {
    SetNewValueFields(false, {TxtNewUserName, TxtUserNameReconfirm});
  }
  if (!Check1->isChecked()) {
    SetNewValueFields(false, {TxtNewPassword, TxtReconfirm});
  }
}

void FrmSetPassword::Form_Unload() {
  app::RestoreWindowProc(this);
}

void FrmSetPassword::Check1_Click() {
  SetNewValueFields(Check1->isChecked(), {TxtNewPassword, TxtReconfirm});
}

void FrmSetPassword::Check2_Click() {
  SetNewValueFields(Check2->isChecked(), {TxtNewUserName, TxtUserNameReconfirm});
}

void FrmSetPassword::ReadCameraAdminId() {
  // The camera never discloses its password: the typed one is proved by a
  // login when Next is pressed.
  // A camera that names its administrator only after a login has the ID
  // proved by the login.
  const std::u16string id = app_.CamTemp.GetStrParam(u"SysAdminID");
  const device::CallOutcome outcome = app_.CamTemp.LastOutcome();
  idRead_ = outcome == device::CallOutcome::Answered || outcome == device::CallOutcome::NotLoggedIn;
  CameraAdminID = outcome == device::CallOutcome::Answered
                      ? std::optional<std::u16string>(CameraAdminId(id))
                      : std::nullopt;
}

app::LoginAnswer FrmSetPassword::CameraLogin() {
  platform::Services& services = platform::TheServices();
  services.SetBusy(true);
  const int32_t result = app_.CamTemp.Login(Text(TxtOldSysAdminID), Text(TxtOldPassword));
  services.SetBusy(false);
  return app::AnswerOf(result);
}

void FrmSetPassword::CmdNext_Click() {
  // An ID the camera did not give is no ID to compare with: asked again.
  if (!idRead_) {
    ReadCameraAdminId();
  }
  if (!idRead_) {
    ReportFailedCall();
    return;
  }
  const std::u16string oldId = Text(TxtOldSysAdminID);
  const std::u16string oldPassword = Text(TxtOldPassword);
  const std::u16string newId = Text(TxtNewUserName);
  const std::u16string idReconfirm = Text(TxtUserNameReconfirm);
  const std::u16string newPassword = Text(TxtNewPassword);
  const std::u16string passwordReconfirm = Text(TxtReconfirm);
  const AccountInput input{oldId, oldPassword, Check2->isChecked(), Check1->isChecked(),
                           newId, idReconfirm, newPassword,         passwordReconfirm};
  if (const auto error = CheckAccount(input, CameraAdminID, [this] { return CameraLogin(); })) {
    const auto [field, reconfirm] = FieldPair(error->field);
    const std::u16string message = AccountErrorText(*error);
    if (error->clears == Clears::FieldAndReconfirmation) {
      ShowInputError(message, field, {field, reconfirm});
    } else {
      ShowInputError(message, field);
    }
    return;
  }
  if (const auto kept = OnvifIdKept()) {
    ShowInputError(*kept, TxtNewUserName, {TxtNewUserName, TxtUserNameReconfirm});
    return;
  }
  platform::TheServices().SetBusy(false);
  LeaveFor(road_.frmSetIPAddress());
}

void FrmSetPassword::CmdBack_Click() {
  app::RestoreWindowProc(this);
  road_.Close();
  ShowInPlace(app_.frmMain());
}

void FrmSetPassword::CmdExit_Click() {
  ExitProgram();
}

std::pair<QLineEdit*, QLineEdit*> FrmSetPassword::FieldPair(AccountField field) const {
  switch (field) {
  case AccountField::OldId:
    return {TxtOldSysAdminID, nullptr};
  case AccountField::OldPassword:
    return {TxtOldPassword, nullptr};
  case AccountField::NewId:
    return {TxtNewUserName, TxtUserNameReconfirm};
  case AccountField::NewPassword:
    return {TxtNewPassword, TxtReconfirm};
  }
  return {TxtOldSysAdminID, nullptr};
}

AccountValues FrmSetPassword::Account() const {
  return {Check2->isChecked(),  Check1->isChecked(),  Text(TxtOldSysAdminID),
          Text(TxtOldPassword), Text(TxtNewUserName), Text(TxtNewPassword)};
}

} // namespace qzr::wizard
