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
  // The camera the road works on, above the dialog's own texts.
  QLabel* LblCamera;
  QPushButton* CmdYes;
  QPushButton* CmdNo;
};

} // namespace qzr::repair
