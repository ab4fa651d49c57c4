#pragma once

#include "repair/RepairDialog.h"

namespace qzr::app {
class App;
}

namespace qzr::repair {

// The prompt shown when the chosen camera does not answer at its address.
class FrmMessage : public RepairDialog {
public:
  explicit FrmMessage(app::App& app);

  void CmdYes_Click();
  void CmdNo_Click();

  QLabel* Label2;
  QPushButton* CmdYes;
  QPushButton* CmdNo;

private:
  app::App& app_;
};

} // namespace qzr::repair
