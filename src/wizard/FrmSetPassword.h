#pragma once

#include <optional>
#include <string>
#include <utility>

#include "wizard/ApplySequence.h"
#include "wizard/PageChecks.h"
#include "wizard/WizardPage.h"

class QCheckBox;

namespace qzr::wizard {

// The administrator account page: the user proves the camera's current ID
// and password and may enter a new ID, a new password, or both. It writes
// nothing; the summary pages read its account at apply time.
class FrmSetPassword : public WizardPage {
public:
  explicit FrmSetPassword(WizardRoad& road);

  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload() override;
  void Check1_Click();
  void Check2_Click();
  void CmdNext_Click();
  void CmdBack_Click() override;
  void CmdExit_Click();

  // What the page leaves for the apply step.
  AccountValues Account() const;

  QLineEdit* TxtOldSysAdminID;
  QLineEdit* TxtOldPassword;
  QCheckBox* Check2; // change the ID
  QLineEdit* TxtNewUserName;
  QLineEdit* TxtUserNameReconfirm;
  QCheckBox* Check1; // change the password
  QLineEdit* TxtNewPassword;
  QLineEdit* TxtReconfirm;
  QPushButton* CmdBack;
  QPushButton* CmdNext;
  QPushButton* CmdExit;

private:
  // Why a new ID cannot be taken by an ONVIF camera, if it cannot.
  std::optional<std::u16string> OnvifIdKept();
  // The page's message for a failed check; a login an ONVIF camera refused
  // also gets the agent's reasons other than a wrong password.
  std::u16string AccountErrorText(const InputError<AccountField>& error);
  void ReadCameraAdminId();
  // A field of the page and its reconfirmation field, if it has one.
  std::pair<QLineEdit*, QLineEdit*> FieldPair(AccountField field) const;
  // The typed current ID and password, proved to the camera by a login.
  app::LoginAnswer CameraLogin();

  std::optional<std::u16string> CameraAdminID; // none: the login proves the ID
  bool idRead_ = false; // whether the camera answered the last read of its ID
};

} // namespace qzr::wizard
