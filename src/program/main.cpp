// qzr-setup: the setup wizard for the QZR-5500 Series cameras.
#include <CLI/CLI.hpp>

#include <QApplication>
#include <QMessageBox>

#include "app/App.h"
#include "device/MixedDeviceAgent.h"
#include "repair/RepairRoad.h"
#include "wizard/WizardRoad.h"

namespace {

constexpr const char* kSearchNote =
    "The wizard searches QZR and ONVIF cameras together: through QZR_DISCOVERY=address:port "
    "when it is set (ONVIF probes then go to QZR_ONVIF_DISCOVERY=address:port, or else to that "
    "address at port 3702), else through the broadcast address and the WS-Discovery group out "
    "of every IPv4 interface. Options it does not know (such as -platform) go to Qt.";

// --help and --version, told before any window opens; every other argument
// is left to Qt. Returns the exit status when the program is to end here.
std::optional<int> ReadCommandLine(int argc, char** argv) {
  CLI::App app("qzr-setup: find QZR-5500 network cameras and set them up, page by page",
               "qzr-setup");
  app.footer(kSearchNote);
  app.set_version_flag("--version", "qzr-setup " QZR_VERSION, "print the version and exit");
  app.allow_extras();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
  if (const auto status = ReadCommandLine(argc, argv)) {
    return *status;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QZR-5500 Setup Wizard"));
  std::string error;
  const auto setting = qzr::device::AgentSettingFromEnvironment(error);
  if (!setting) {
    QMessageBox::critical(
        nullptr, QStringLiteral("QZR-5500"),
        QStringLiteral("The cameras cannot be searched: %1").arg(QString::fromStdString(error)));
    return 1;
  }
  // One search finds QZR and ONVIF cameras; the configuration instance
  // reaches a camera through what the searching instance found (the
  // interface it was heard on, the ONVIF camera's service addresses).
  qzr::device::MixedDeviceAgent cam(*setting);
  qzr::device::MixedDeviceAgent camTemp(*setting);
  qzr::app::App app(cam, camTemp);
  qzr::wizard::WizardRoad wizard(app);
  qzr::repair::RepairRoad repair(app);
  app.UseRoads(wizard, repair);
  app.Start();
  return QApplication::exec();
}
