#include "wizard/FrmsetLanEnd.h"

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmMain.h"
#include "wizard/FrmSetIPAddress.h"

namespace qzr::wizard {

FrmsetLanEnd::FrmsetLanEnd(app::App& app)
    : SummaryPage(app, {QStringLiteral("Admin ID :"), QStringLiteral("Password :"),
                        QStringLiteral("IP Address :"), QStringLiteral("Subnet :")}),
      LblID(Row(0)), LblPassword(Row(1)), LblIP(Row(2)), LblSubnet(Row(3)) {}

void FrmsetLanEnd::Form_Activate() {
  app::ReinstallDragWindowProc(this);
  ShowAccountAndAddress(LblID, LblPassword, LblIP, LblSubnet);
}

void FrmsetLanEnd::CmdBack_Click() {
  LeaveFor(app_.frmSetIPAddress());
}

void FrmsetLanEnd::CmdRestart_Click() {
  if (!ApplyAndWait(AccountAndAddress(), kWiredRestartWait)) {
    return;
  }
  app_.frmChackPassWord.Unload();
  app_.frmSetIPAddress.Unload();
  app_.frmSetPassword.Unload();
  app_.frmMain.Unload();
  ShowInPlace(app_.frmMain());
  app_.frmsetLanEnd.Unload();
}

} // namespace qzr::wizard
