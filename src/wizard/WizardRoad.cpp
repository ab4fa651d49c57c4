/*
 * Opens, brings forward and closes the setup wizard's five pages, each kept in a form slot built
 * with a reference back to this road. Open raises the visible pages of a wizard that is already
 * open. Otherwise it closes what app.Repair() returns and shows the first page at the main list's
 * position. The wizard counts as open while any one of its slots is loaded.
 */
#include "wizard/WizardRoad.h"

#include "app/App.h"
#include "app/FrmMain.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmSetupEnd.h"
#include "wizard/FrmWireless.h"
#include "wizard/FrmsetLanEnd.h"

namespace qzr::wizard {

WizardRoad::WizardRoad(app::App& theApp)
    : app(theApp), frmSetPassword(*this), frmSetIPAddress(*this), frmWireless(*this),
      frmSetupEnd(*this), frmsetLanEnd(*this) {}

WizardRoad::~WizardRoad() = default;

void WizardRoad::Open() {
  // A wizard that is already open is not started again: its visible pages come forward, and any
  // loaded but hidden page stays hidden.
  if (IsOpen()) {
    BringShownPageForward();
    return;
  }
  // The repair is closed before the first page is shown.
  app.Repair().Close();
  // The first page opens where the camera list stands.
  frmSetPassword().move(app.frmMain().pos());
  frmSetPassword().Show();
}

// Unloads all five slots, so that Open builds the wizard again from its first page.
void WizardRoad::Close() {
  frmSetIPAddress.Unload();
  frmSetPassword.Unload();
  frmWireless.Unload();
  frmSetupEnd.Unload();
  frmsetLanEnd.Unload();
}

void WizardRoad::BringShownPageForward() {
  for (platform::Form* page : ShownPages()) {
    page->Show();
  }
}

std::vector<platform::Form*> WizardRoad::ShownPages() {
  std::vector<platform::Form*> shown;
  // Loaded is checked first, so that a page is asked whether it is visible only when its slot is
  // loaded.
  const auto add = [&shown](auto& slot) {
    if (slot.Loaded() && slot().isVisible()) {
      shown.push_back(&slot());
    }
  };
  add(frmSetPassword);
  add(frmSetIPAddress);
  add(frmWireless);
  add(frmSetupEnd);
  add(frmsetLanEnd);
  return shown;
}

bool WizardRoad::IsOpen() const {
  return frmSetPassword.Loaded() || frmSetIPAddress.Loaded() || frmWireless.Loaded() ||
         frmSetupEnd.Loaded() || frmsetLanEnd.Loaded();
}

} // namespace qzr::wizard
