// The program against a real qzr-camd on loopback: it starts, searches and
// lists the simulated cameras.
#include <gtest/gtest.h>

#include "device/protocol/DeviceFacts.h"
#include "support/EndToEnd.h"

namespace {

TEST(ShellEndToEndTest, StartsSearchesAndListsTheSimulatedCameras) {
  DaemonProcess::Options options;
  options.cameras = 4;
  options.extraArguments = {"--camera-address", "3=192.168.0.20"};
  EndToEnd program(options);
  auto& main = program.List();
  ASSERT_EQ(main.FoundCount(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(main.Rows().Cell(i, 0), QStringLiteral("02 51 5A 00 00 0%1").arg(i));
    EXPECT_EQ(main.Rows().Cell(i, 1), QString::fromStdString(program.daemon.CameraAddress(i)));
    EXPECT_EQ(main.Rows().Cell(i, 2), "ok");
  }
  EXPECT_EQ(main.Rows().Cell(3, 1), "192.168.0.20");
  EXPECT_EQ(main.Rows().Cell(3, 2), "");
  // The wizard button reaches the first camera; the one at 192.168.0.20 is
  // outside the searched network and leads to the repair prompt.
  main.SelectRow(0);
  main.Command1_Click();
  EXPECT_TRUE(program.wizard.IsOpen());
  EXPECT_FALSE(qzr::protocol::IsWirelessModel(program.app->SelectedCamera.DeviceType));
  program.wizard.Close();
  main.Show();
  main.SelectRow(3);
  main.Command1_Click();
  EXPECT_TRUE(program.repair.frmMessage.Loaded());
}

} // namespace
