#include "wizard/WizardRoad.h"

#include "app/App.h"
#include "app/FrmMain.h"
#include "wizard/FrmSetPassword.h"

namespace qzr::wizard {

void InstallWizardRoad(app::App& app) {
  app.OpenWizard = [&app] {
    // The first page opens where the camera list stands.
    app.frmSetPassword().move(app.frmMain().pos());
    app.frmSetPassword().Show();
    return true;
  };
}

} // namespace qzr::wizard
