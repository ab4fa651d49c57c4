#pragma once

#include <functional>
#include <string_view>

#include "device/DeviceAgent.h"

// The wait after a restart, for both roads. When the restart's answer was
// lost the camera may be restarting with the new settings, or may never have
// had the request: the road waits as long as a restart takes, then asks the
// camera, and tells the user what is true.
namespace qzr::app {

inline constexpr std::u16string_view kRestartUnknownMessage =
    u"The camera did not answer the restart, so it is not known whether it took the new "
    u"settings. The list that follows shows where the camera answers now.";
inline constexpr std::u16string_view kRestartNotAppliedMessage =
    u"The camera did not answer the restart and has not applied the new settings: nothing has "
    u"been changed in the camera. Please try again.";

// state: how the apply step ended. Runs wait when the camera restarts or may
// be restarting; after a lost answer asks the camera, and tells the user when
// that leaves it unknown. False when nothing was applied (the caller says
// why).
bool WaitForRestart(device::DeviceAgent& camTemp, device::ApplyState state,
                    const std::function<void()>& wait,
                    const std::function<void(std::u16string_view)>& tell);

} // namespace qzr::app
