#include "repair/FrmChackPassWord.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "repair/FrmChangeIPAddress.h"

namespace qzr::repair {

FrmChackPassWord::FrmChackPassWord(app::App& app) : app_(app) {
  setFixedSize(360, 170);
  QGroupBox* fields = Frame(QRect(12, 8, 336, 96));
  Label2 = Label(fields, QStringLiteral("Enter Admin ID : "), QRect(10, 14, 120, 26));
  Text1 = Field(fields, QRect(136, 14, 186, 26));
  Label1 = Label(fields, QStringLiteral("Enter Password :"), QRect(10, 54, 120, 26));
  TxtPassWord = Field(fields, QRect(136, 54, 186, 26));
  TxtPassWord->setEchoMode(QLineEdit::Password);
  QGroupBox* buttons = Frame(QRect(12, 110, 336, 50));
  buttons->lower();
  CmdYes = Button(QStringLiteral("OK"), QRect(100, 120, 80, 30));
  CmdCancel = Button(QStringLiteral("Cancel"), QRect(190, 120, 80, 30));
  setTabOrder(Text1, TxtPassWord);
  setTabOrder(TxtPassWord, CmdYes);
  setTabOrder(CmdYes, CmdCancel);
  connect(CmdYes, &QPushButton::clicked, this, [this] { CmdYes_Click(); });
  connect(CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
}

void FrmChackPassWord::CmdYes_Click() {
  const std::u16string id = Text1->text().toStdU16String();
  const std::u16string password = TxtPassWord->text().toStdU16String();
  if (app_.CamTemp.LoginState() != device::kAdministratorLoginExpected) {
    return;
  }
  const int32_t result = app_.CamTemp.Login(id, password);
  if (result == device::kLoginAccepted) {
    app_.frmChangeIPAddress().Show();
    app_.frmChackPassWord.Unload();
  } else if (result == device::kLoginRejected) {
    ShowError(QStringLiteral("Password Error . Please Re-Enter The Correct Password"));
  }
}

void FrmChackPassWord::CmdCancel_Click() {
  app_.frmChackPassWord.Unload();
}

} // namespace qzr::repair
