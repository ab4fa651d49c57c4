#pragma once

#include "wizard/ApplySequence.h"
#include "wizard/WizardPage.h"

namespace qzr::wizard {

// The IP settings page: the camera's address, mask and gateway as the search
// found them, to be changed. The device type decides the next page: the
// wireless settings for the wireless model, else the wired summary.
class FrmSetIPAddress : public WizardPage {
public:
  explicit FrmSetIPAddress(WizardRoad& road);

  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload() override;
  void CmdNext_Click();
  void CmdBack_Click() override;
  void CmdExit_Click();

  // What the page leaves for the apply step.
  IpValues Address() const;

  QLineEdit* TxtIPAddress;
  QLineEdit* TxtSubnetMask;
  QLineEdit* TxtGateway;
  QPushButton* CmdBack;
  QPushButton* CmdNext;
  QPushButton* CmdExit;
};

} // namespace qzr::wizard
