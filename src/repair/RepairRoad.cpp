#include "repair/RepairRoad.h"

#include "app/App.h"
#include "repair/FrmMessage.h"

namespace qzr::repair {

void InstallRepairRoad(app::App& app) {
  app.OpenRepairPrompt = [&app] {
    app.frmMessage().Show();
    return true;
  };
}

} // namespace qzr::repair
