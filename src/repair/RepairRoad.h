#pragma once

namespace qzr::app {
class App;
}

namespace qzr::repair {

// Makes the camera list's Wizard button open the repair prompt when the
// chosen camera does not answer at its address.
void InstallRepairRoad(app::App& app);

} // namespace qzr::repair
