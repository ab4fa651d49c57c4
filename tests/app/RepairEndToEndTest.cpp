// The repair road against a real qzr-camd: a camera that does not answer at
// its address is moved to one where it does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "DaemonProcess.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "device/NetworkDeviceAgent.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "repair/RepairRoad.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"

namespace {

TEST(RepairEndToEndTest, ACameraThatDoesNotAnswerIsMovedWhereItDoes) {
  DaemonProcess::Options options;
  options.cameras = 2;
  options.extraArguments = {"--silent", "1"};
  DaemonProcess daemon(options);
  RecordingServices services;
  services.realWait = std::chrono::milliseconds(700); // the camera boots in 300 ms here
  qzr::device::NetworkDeviceAgent cam({daemon.Target()});
  qzr::device::NetworkDeviceAgent camTemp({daemon.Target()});
  {
    qzr::app::App app(cam, camTemp);
    qzr::repair::InstallRepairRoad(app);
    app.Start();
    Settle();
    const int silent = RowOf(app.frmMain(), daemon.CameraAddress(1));
    ASSERT_GE(silent, 0);
    app.frmMain().SelectRow(silent);
    app.frmMain().Command1_Click();
    ASSERT_TRUE(app.frmMessage.Loaded());
    app.frmMessage().CmdYes->click();
    Settle();

    auto& login = app.frmChackPassWord();
    login.Text1->setText("admin");
    login.TxtPassWord->setText("not-it");
    login.CmdYes->click();
    ASSERT_EQ(services.messages.size(), 1U); // refused, and nothing changed
    login.TxtPassWord->setText("admin");
    login.CmdYes->click();
    Settle();
    ASSERT_TRUE(app.frmChangeIPAddress.Loaded());

    const std::string repaired = daemon.SpareAddress(3);
    app.frmChangeIPAddress().Text1->setText(QString::fromStdString(repaired));
    app.frmChangeIPAddress().CmdOk->click();
    Settle();
    auto& main = app.frmMain();
    EXPECT_EQ(main.FoundCount(), 2);
    const int moved = RowOf(main, repaired);
    ASSERT_GE(moved, 0);
    EXPECT_EQ(RowOf(main, daemon.CameraAddress(1)), -1);
    // It answers at its new address now.
    bool wizard = false;
    app.OpenWizard = [&] { return wizard = true; };
    main.SelectRow(moved);
    main.Command1_Click();
    EXPECT_TRUE(wizard);
  }
  Settle();
}

} // namespace
