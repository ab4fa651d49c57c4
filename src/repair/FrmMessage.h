#pragma once

#include "repair/RepairDialog.h"

namespace qzr::repair {

class RepairRoad;

// The prompt shown when the chosen camera does not answer at its address.
class FrmMessage : public RepairDialog {
public:
  explicit FrmMessage(RepairRoad& road);

  void CmdYes_Click();
  void CmdNo_Click();
  // Closed by the window manager, or Escape: as No.
  void Form_QueryUnload() override;

  QLabel* Label2;
  QPushButton* CmdYes;
  QPushButton* CmdNo;

private:
  RepairRoad& road_;
};

} // namespace qzr::repair
