#pragma once

namespace qzr::app {
class App;
}

namespace qzr::wizard {

// Makes the camera list's Wizard button open the administrator account page
// once the camera answers.
void InstallWizardRoad(app::App& app);

} // namespace qzr::wizard
