#pragma once

#include <optional>

#include "app/Road.h"
#include "platform/Form.h"
#include "repair/RepairCalls.h"

namespace qzr::app {
class App;
}

namespace qzr::repair {

class FrmMessage;
class FrmChackPassWord;
class FrmChangeIPAddress;

// The repair road, for a camera that does not answer at its address: the
// prompt, the administrator login and the change-address dialog. They are
// ordinary dialogs beside the camera list, which stays usable meanwhile.
class RepairRoad : public app::Road {
public:
  explicit RepairRoad(app::App& app);
  ~RepairRoad() override;

  // The prompt; when the road is open already, its current dialog comes
  // forward instead.
  void Open() override;
  void Close() override;
  bool IsOpen() const override;

  app::App& app;
  // The account the login dialog proved, kept while the road is open so
  // that a session the camera ended is renewed unseen.
  std::optional<ProvedAccount> provedAccount;
  platform::FormSlot<FrmMessage, RepairRoad> frmMessage;
  platform::FormSlot<FrmChackPassWord, RepairRoad> frmChackPassWord;
  platform::FormSlot<FrmChangeIPAddress, RepairRoad> frmChangeIPAddress;
};

} // namespace qzr::repair
