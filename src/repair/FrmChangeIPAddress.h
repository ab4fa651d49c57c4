#pragma once

#include <chrono>

#include "repair/RepairDialog.h"

namespace qzr::repair {

class RepairRoad;

// The new address, mask and gateway for a camera that did not answer: written
// into the camera, which restarts; then the camera list searches anew.
class FrmChangeIPAddress : public RepairDialog {
public:
  // How long the camera is given to restart before the new search.
  static constexpr std::chrono::milliseconds kRestartWait{15000};

  explicit FrmChangeIPAddress(RepairRoad& road);

  void Form_Load() override;
  // Closed by the window manager, or Escape: the dialog has no Cancel, so
  // the repair is abandoned; the camera list stands beside it.
  void Form_QueryUnload() override;
  void CmdOk_Click();

  QLabel* Label1;
  QLabel* LblMacName;
  QLabel* LblMac; // the camera's MAC address, display notation
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* Text1;
  QLineEdit* Text2;
  QLineEdit* Text3;
  QPushButton* CmdOk;

private:
  // Tells the user why the writes stopped.
  void ReportFailedCall();
  void ReportSessionClosed();
};

} // namespace qzr::repair
