#pragma once

#include "wizard/SummaryPage.h"

namespace qzr::wizard {

// The wireless model's last page: the summary of the account, address and
// wireless settings; Restart writes them into the camera, restarts it, waits
// 20 seconds and opens a freshly searched camera list.
class FrmSetupEnd : public SummaryPage {
public:
  explicit FrmSetupEnd(WizardRoad& road);

  void Form_Activate() override;
  void CmdBack_Click() override;
  void CmdRestart_Click() override;

  QLabel* LblID;
  QLabel* LblPassWord;
  QLabel* LblIP;
  QLabel* LblSubnet;
  QLabel* LblSSID;
  QLabel* LblChannel;
  QLabel* LblWebKey;
};

} // namespace qzr::wizard
