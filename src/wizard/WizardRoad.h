#pragma once

#include <vector>

#include "app/Road.h"
#include "platform/Form.h"

namespace qzr::app {
class App;
}

namespace qzr::wizard {

class FrmSetPassword;
class FrmSetIPAddress;
class FrmWireless;
class FrmSetupEnd;
class FrmsetLanEnd;

// The setup wizard's road: its five pages, from the administrator account to
// the summary that applies everything.
class WizardRoad : public app::Road {
public:
  explicit WizardRoad(app::App& app);
  ~WizardRoad() override;

  // The first page, where the camera list stands. The camera answered, so a
  // repair of it is over. When the wizard is open already, its shown page
  // comes forward instead.
  void Open() override;
  void Close() override;
  bool IsOpen() const override;

  app::App& app;
  platform::FormSlot<FrmSetPassword, WizardRoad> frmSetPassword;
  platform::FormSlot<FrmSetIPAddress, WizardRoad> frmSetIPAddress;
  platform::FormSlot<FrmWireless, WizardRoad> frmWireless;
  platform::FormSlot<FrmSetupEnd, WizardRoad> frmSetupEnd;
  platform::FormSlot<FrmsetLanEnd, WizardRoad> frmsetLanEnd;

private:
  void BringShownPageForward();
  std::vector<platform::Form*> ShownPages();
};

} // namespace qzr::wizard
