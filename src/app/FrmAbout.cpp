#include "app/FrmAbout.h"

#include "app/App.h"
#include "app/FrmMain.h"

namespace qzr::app {

void FrmAbout::Form_Load() {
  Hide();
  Command1_Click();
}

void FrmAbout::Form_QueryUnload() {
  Command1_Click();
}

void FrmAbout::Command1_Click() {
  app_.frmMain().Show();
  app_.frmAbout.Unload();
}

} // namespace qzr::app
