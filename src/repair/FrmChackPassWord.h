#pragma once

#include "repair/RepairDialog.h"

namespace qzr::repair {

class RepairRoad;

// The administrator login of the repair road: the camera checks the ID and
// password itself.
class FrmChackPassWord : public RepairDialog {
public:
  explicit FrmChackPassWord(RepairRoad& road);

  void CmdYes_Click();
  void CmdCancel_Click();
  // Closed by the window manager, or Escape: as Cancel.
  void Form_QueryUnload() override;

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Text1;
  QLineEdit* TxtPassWord;
  // The camera the road works on, above the dialog's own texts.
  QLabel* LblCamera;
  QPushButton* CmdYes;
  QPushButton* CmdCancel;
};

} // namespace qzr::repair
