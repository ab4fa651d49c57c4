#pragma once

#include "wizard/SummaryPage.h"

namespace qzr::wizard {

// The wired model's last page: the summary of the account and address;
// Restart writes them into the camera, restarts it, waits 10 seconds and
// opens a freshly searched camera list.
class FrmsetLanEnd : public SummaryPage {
public:
  explicit FrmsetLanEnd(WizardRoad& road);

  void Form_Activate() override;
  void CmdBack_Click() override;
  void CmdRestart_Click() override;

  QLabel* LblID;
  QLabel* LblPassword;
  QLabel* LblIP;
  QLabel* LblSubnet;
};

} // namespace qzr::wizard
