#include "app/LostRestart.h"

namespace qzr::app {

bool WaitForRestart(device::DeviceAgent& camTemp, device::ApplyState state,
                    const std::function<void()>& wait,
                    const std::function<void(std::u16string_view)>& tell) {
  if (state == device::ApplyState::NotApplied) {
    return false;
  }
  wait();
  if (state == device::ApplyState::Applied) {
    return true;
  }
  const device::ApplyState settled = camTemp.ConfirmLastRestart();
  if (settled == device::ApplyState::Unknown) {
    tell(kRestartUnknownMessage);
  }
  return settled != device::ApplyState::NotApplied;
}

} // namespace qzr::app
