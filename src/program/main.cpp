// qzr-setup: the setup wizard for the QZR-5500 Series cameras.
#include <QApplication>
#include <QMessageBox>

#include "app/App.h"
#include "device/MixedDeviceAgent.h"
#include "repair/RepairRoad.h"
#include "wizard/WizardRoad.h"

int main(int argc, char** argv) {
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
