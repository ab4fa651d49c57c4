#pragma once

#include "platform/Form.h"

namespace qzr::app {

class App;

// The invisible launcher: it opens the camera list and unloads itself.
class FrmAbout : public platform::Form {
public:
  explicit FrmAbout(App& app) : app_(app) {}

  void Form_Load() override;
  void Form_QueryUnload() override;
  void Command1_Click();

private:
  App& app_;
};

} // namespace qzr::app
