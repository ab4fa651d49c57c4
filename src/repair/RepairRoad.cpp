#include "repair/RepairRoad.h"

#include "app/App.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"

namespace qzr::repair {

RepairRoad::RepairRoad(app::App& theApp)
    : app(theApp), frmMessage(*this), frmChackPassWord(*this), frmChangeIPAddress(*this) {}

RepairRoad::~RepairRoad() = default;

void RepairRoad::Open() {
  if (frmChangeIPAddress.Loaded()) {
    frmChangeIPAddress().Show();
  } else if (frmChackPassWord.Loaded()) {
    frmChackPassWord().Show();
  } else {
    frmMessage().Show();
  }
}

void RepairRoad::Close() {
  provedAccount.reset();
  frmMessage.Unload();
  frmChackPassWord.Unload();
  frmChangeIPAddress.Unload();
}

bool RepairRoad::IsOpen() const {
  return frmMessage.Loaded() || frmChackPassWord.Loaded() || frmChangeIPAddress.Loaded();
}

} // namespace qzr::repair
