// qzr-setup: the setup wizard for the QZR-5500 Series cameras.
#include <QApplication>
#include <QMessageBox>

#include "app/App.h"
#include "device/NetworkDeviceAgent.h"
#include "repair/RepairRoad.h"
#include "wizard/WizardRoad.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QZR-5500 Setup Wizard"));
  std::string error;
  auto targets = qzr::device::DiscoveryTargets(error);
  if (!targets) {
    QMessageBox::critical(
        nullptr, QStringLiteral("QZR-5500"),
        QStringLiteral("The cameras cannot be searched: %1").arg(QString::fromStdString(error)));
    return 1;
  }
  // The configuration instance reaches a camera by MAC out of the interface
  // on which the searching instance heard it.
  const auto heardOn = std::make_shared<qzr::device::InterfacesHeardOn>();
  qzr::device::NetworkDeviceAgent cam(*targets, heardOn);
  qzr::device::NetworkDeviceAgent camTemp(*targets, heardOn);
  qzr::app::App app(cam, camTemp);
  qzr::wizard::WizardRoad wizard(app);
  qzr::repair::RepairRoad repair(app);
  app.UseRoads(wizard, repair);
  app.Start();
  return QApplication::exec();
}
