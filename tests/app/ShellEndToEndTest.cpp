// The program against a real qzr-camd on loopback: it starts, searches and
// lists the simulated cameras.
#include <gtest/gtest.h>

#include "DaemonProcess.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "device/NetworkDeviceAgent.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"

namespace {

TEST(ShellEndToEndTest, StartsSearchesAndListsTheSimulatedCameras) {
  DaemonProcess::Options options;
  options.cameras = 4;
  options.extraArguments = {"--camera-address", "3=192.168.0.20"};
  DaemonProcess daemon(options);
  RecordingServices services;
  qzr::device::NetworkDeviceAgent cam({daemon.Target()});
  qzr::device::NetworkDeviceAgent camTemp({daemon.Target()});
  {
    qzr::app::App app(cam, camTemp);
    app.Start();
    auto& main = app.frmMain();
    ASSERT_EQ(main.FoundCount(), 4);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(main.Rows().Cell(i, 0), QStringLiteral("02 51 5A 00 00 0%1").arg(i));
      EXPECT_EQ(main.Rows().Cell(i, 1), QString::fromStdString(daemon.CameraAddress(i)));
      EXPECT_EQ(main.Rows().Cell(i, 2), "ok");
    }
    EXPECT_EQ(main.Rows().Cell(3, 1), "192.168.0.20");
    EXPECT_EQ(main.Rows().Cell(3, 2), "");
    // The wizard button reaches the first camera; the one at 192.168.0.20 is
    // outside the searched network and leads to the repair prompt.
    bool wizard = false;
    bool repair = false;
    app.OpenWizard = [&] { return wizard = true; };
    app.OpenRepairPrompt = [&] { return repair = true; };
    main.SelectRow(0);
    main.Command1_Click();
    EXPECT_TRUE(wizard);
    EXPECT_EQ(app.SelectedCamera.DeviceType & (1 << 29), 0);
    main.Show();
    main.SelectRow(3);
    main.Command1_Click();
    EXPECT_TRUE(repair);
  }
  Settle();
}

} // namespace
