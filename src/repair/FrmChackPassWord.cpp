/*
 * The administrator login dialog of the repair road: ID and password fields with OK and Cancel,
 * where OK has the camera judge the pair through ProveAdministrator. An accepted pair is stored on
 * the road as provedAccount, the IP address dialog is shown and this one unloaded; a rejected pair
 * or no answer leaves the dialog open with an error so the user can try again. Cancel and closing
 * the window both only unload this dialog.
 */
#include "repair/FrmChackPassWord.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "app/Messages.h"
#include "app/WindowText.h"
#include "platform/Buttons.h"
#include "platform/Fields.h"
#include "platform/Services.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/RepairCalls.h"
#include "repair/RepairRoad.h"

namespace qzr::repair {

FrmChackPassWord::FrmChackPassWord(RepairRoad& road) : RepairDialog(road) {
  setFixedSize(360, 194);
  LblCamera = CameraLine(QRect(14, 6, 332, 20));
  QGroupBox* fields = Frame(QRect(12, 30, 336, 96));
  Label2 = Label(fields, QStringLiteral("Enter Admin ID : "), QRect(10, 14, 120, 26));
  Text1 = Field(fields, QRect(136, 14, 186, 26));
  Label1 = Label(fields, QStringLiteral("Enter Password :"), QRect(10, 54, 120, 26));
  TxtPassWord = Field(fields, QRect(136, 54, 186, 26));
  platform::MaskWithStars(TxtPassWord);
  QGroupBox* buttons = Frame(QRect(12, 132, 336, 50));
  // lower() puts the frame beneath its siblings, so the OK and Cancel buttons placed inside its
  // rectangle stay drawn above it.
  buttons->lower();
  CmdYes = Button(QStringLiteral("OK"), QRect(100, 142, 80, 30));
  CmdCancel = Button(QStringLiteral("Cancel"), QRect(190, 142, 80, 30));
  setTabOrder(Text1, TxtPassWord);
  setTabOrder(TxtPassWord, CmdYes);
  setTabOrder(CmdYes, CmdCancel);
  platform::OnPress(CmdYes, [this] { CmdYes_Click(); });
  platform::OnPress(CmdCancel, [this] { CmdCancel_Click(); });
}

void FrmChackPassWord::CmdYes_Click() {
  const std::u16string id = Text1->text().toStdU16String();
  const std::u16string password = TxtPassWord->text().toStdU16String();
  platform::Services& services = platform::TheServices();
  services.SetBusy(true);
  const app::LoginAnswer answer = ProveAdministrator(road_.app.CamTemp, id, password);
  services.SetBusy(false);
  switch (answer) {
  case app::LoginAnswer::Accepted:
    // Stored before the IP address dialog opens, because its OK writes the network using this
    // account.
    road_.provedAccount = ProvedAccount{id, password};
    road_.frmChangeIPAddress().Show();
    road_.frmChackPassWord.Unload();
    break;
  case app::LoginAnswer::Rejected:
    ShowError(QStringLiteral("Password Error . Please Re-Enter The Correct Password"));
    break;
  case app::LoginAnswer::NoAnswer:
    ShowError(app::Q(app::kNoAnswerMessage));
    break;
  // No message is shown and the dialog stays open with the typed values.
  case app::LoginAnswer::Other:
    break;
  }
}

void FrmChackPassWord::CmdCancel_Click() {
  road_.frmChackPassWord.Unload();
}

void FrmChackPassWord::Form_QueryUnload() {
  CmdCancel_Click();
}

} // namespace qzr::repair
