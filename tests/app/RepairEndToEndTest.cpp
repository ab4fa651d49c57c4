// The repair road against a real qzr-camd: a camera that does not answer at
// its address is moved to one where it does.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "support/EndToEnd.h"

namespace {

DaemonProcess::Options SecondCameraSilent() {
  DaemonProcess::Options options;
  options.cameras = 2;
  options.extraArguments = {"--silent", "1"};
  return options;
}

// The repair road on the camera that does not answer at its address, as far
// as the change-address dialog.
void ReachChangeAddress(EndToEnd& program) {
  qzr::repair::RepairRoad& repair = program.repair;
  const int silent = RowOf(program.List(), program.daemon.CameraAddress(1));
  ASSERT_GE(silent, 0);
  program.List().SelectRow(silent);
  program.List().Command1_Click();
  ASSERT_TRUE(repair.frmMessage.Loaded());
  repair.frmMessage().CmdYes->click();
  Settle();
  auto& login = repair.frmChackPassWord();
  login.Text1->setText("admin");
  login.TxtPassWord->setText("admin");
  login.CmdYes->click();
  Settle();
  ASSERT_TRUE(repair.frmChangeIPAddress.Loaded());
}

// The camera's service restarts while the change-address dialog is open: OK
// logs in again unseen with the account proved, and the camera moves.
TEST(RepairEndToEndTest, OkStillMovesTheCameraAfterItsServiceRestarted) {
  EndToEnd program(SecondCameraSilent());
  ReachChangeAddress(program);
  if (testing::Test::HasFatalFailure()) {
    return;
  }
  program.daemon.Kill();
  program.daemon.Start();
  const std::string repaired = program.daemon.SpareAddress(4);
  program.repair.frmChangeIPAddress().Text1->setText(QString::fromStdString(repaired));
  program.RestartsAt(repaired);
  program.repair.frmChangeIPAddress().CmdOk->click();
  Settle();
  EXPECT_EQ(program.services.messages.size(), 0U);
  EXPECT_FALSE(program.repair.IsOpen());
  EXPECT_GE(RowOf(program.List(), repaired), 0);
}

TEST(RepairEndToEndTest, ACameraThatDoesNotAnswerIsMovedWhereItDoes) {
  EndToEnd program(SecondCameraSilent());
  qzr::repair::RepairRoad& repair = program.repair;
  const int silent = RowOf(program.List(), program.daemon.CameraAddress(1));
  ASSERT_GE(silent, 0);
  program.List().SelectRow(silent);
  program.List().Command1_Click();
  ASSERT_TRUE(repair.frmMessage.Loaded());
  repair.frmMessage().CmdYes->click();
  Settle();

  auto& login = repair.frmChackPassWord();
  login.Text1->setText("admin");
  login.TxtPassWord->setText("not-it");
  login.CmdYes->click();
  ASSERT_EQ(program.services.messages.size(), 1U); // refused, and nothing changed
  login.TxtPassWord->setText("admin");
  login.CmdYes->click();
  Settle();
  ASSERT_TRUE(repair.frmChangeIPAddress.Loaded());

  const std::string repaired = program.daemon.SpareAddress(3);
  repair.frmChangeIPAddress().Text1->setText(QString::fromStdString(repaired));
  program.RestartsAt(repaired);
  repair.frmChangeIPAddress().CmdOk->click();
  Settle();
  auto& main = program.List();
  EXPECT_EQ(main.FoundCount(), 2);
  const int moved = RowOf(main, repaired);
  ASSERT_GE(moved, 0);
  EXPECT_EQ(RowOf(main, program.daemon.CameraAddress(1)), -1);
  // It answers at its new address now.
  main.SelectRow(moved);
  main.Command1_Click();
  EXPECT_TRUE(program.wizard.IsOpen());
}

} // namespace
