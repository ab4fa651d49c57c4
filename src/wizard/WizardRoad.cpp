#include "wizard/WizardRoad.h"

#include "app/App.h"
#include "wizard/FrmSetPassword.h"

namespace qzr::wizard {

void InstallWizardRoad(app::App& app) {
  app.OpenWizard = [&app] {
    app.frmSetPassword().Show();
    return true;
  };
}

} // namespace qzr::wizard
