/*
 * The wired model's summary page: four rows of account and address, filled from the first two
 * pages on each activation, with Restart applying them and ending the wizard.
 */
#include "wizard/FrmsetLanEnd.h"

#include "app/DragWindow.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {

FrmsetLanEnd::FrmsetLanEnd(WizardRoad& road)
    : SummaryPage(road, {QStringLiteral("Admin ID :"), QStringLiteral("Password :"),
                         QStringLiteral("IP Address :"), QStringLiteral("Subnet :")}),
      LblID(Row(0)), LblPassword(Row(1)), LblIP(Row(2)), LblSubnet(Row(3)) {}

void FrmsetLanEnd::Form_Activate() {
  app::ReinstallDragWindowProc(this);
  ShowAccountAndAddress(LblID, LblPassword, LblIP, LblSubnet);
}

void FrmsetLanEnd::CmdBack_Click() {
  LeaveFor(road_.frmSetIPAddress());
}

void FrmsetLanEnd::CmdRestart_Click() {
  // When the user declines a clear-text password or the apply fails, ApplyAndWait has already told
  // the user why, and the page stays open.
  if (!ApplyAndWait(AccountAndAddress(), kWiredRestartWait)) {
    return;
  }
  EndWithFreshList();
}

} // namespace qzr::wizard
