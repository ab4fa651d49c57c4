#pragma once

#include "repair/RepairDialog.h"

namespace qzr::app {
class App;
}

namespace qzr::repair {

// The new address, mask and gateway for a camera that did not answer: written
// into the camera, which restarts; then the camera list searches anew.
class FrmChangeIPAddress : public RepairDialog {
public:
  // How long the camera is given to restart before the new search.
  static constexpr std::chrono::milliseconds kRestartWait{15000};

  explicit FrmChangeIPAddress(app::App& app);

  void Form_Load() override;
  void CmdOk_Click();

  QLabel* Label1;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* Text1;
  QLineEdit* Text2;
  QLineEdit* Text3;
  QPushButton* CmdOk;

private:
  app::App& app_;
};

} // namespace qzr::repair
