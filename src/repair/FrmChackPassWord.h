#pragma once

#include "repair/RepairDialog.h"

namespace qzr::app {
class App;
}

namespace qzr::repair {

// The administrator login of the repair road: the camera checks the ID and
// password itself.
class FrmChackPassWord : public RepairDialog {
public:
  explicit FrmChackPassWord(app::App& app);

  void CmdYes_Click();
  void CmdCancel_Click();

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Text1;
  QLineEdit* TxtPassWord;
  QPushButton* CmdYes;
  QPushButton* CmdCancel;

private:
  app::App& app_;
};

} // namespace qzr::repair
