#pragma once

#include "platform/Skin.h"

class QLabel;
class QPushButton;

namespace qzr::app {

class App;

// The about box: the program's version; OK returns to the camera list.
class FrmSysAbout : public platform::SkinnedForm {
public:
  explicit FrmSysAbout(App& app);

  void Form_Load() override;
  void Form_Unload() override;
  // Closed by the window manager: as OK.
  void Form_QueryUnload() override;
  void CmdOK_Click();

  QLabel* Label1;
  QPushButton* CmdOK;

private:
  App& app_;
};

} // namespace qzr::app
