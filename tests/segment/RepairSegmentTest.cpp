// The program's windows on real (virtual) segments: the repair road from the
// camera list to the new list, for a camera on another subnet.
#include <QLineEdit>
#include <QPushButton>

#include "DaemonProcess.h"
#include "SegmentFixture.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "repair/RepairRoad.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"
#include "wizard/WizardRoad.h"

namespace {

TEST_F(SegmentTest, TheRepairRoadMovesACameraFromAnotherSubnetOntoTheList) {
  RecordingServices services;
  // The camera's system sets its new address while it boots; the wait lasts
  // until it takes connections there.
  services.onWait = [this] {
    LostCameraTakes("10.77.0.23");
    EXPECT_TRUE(AwaitCameraAt("10.77.0.23"));
  };
  const auto heardOn = std::make_shared<qzr::device::InterfacesHeardOn>();
  qzr::device::NetworkDeviceAgent cam(Targets(), heardOn);
  qzr::device::NetworkDeviceAgent camTemp(Targets(), heardOn);
  {
    qzr::app::App app(cam, camTemp);
    qzr::wizard::WizardRoad wizard(app);
    qzr::repair::RepairRoad repair(app);
    app.UseRoads(wizard, repair);
    app.Start();
    Settle();
    auto& list = app.frmMain();
    ASSERT_EQ(list.FoundCount(), 4);
    const int lost = RowOf(list, kLost.camera.address);
    ASSERT_GE(lost, 0);

    // Its web page is out of reach until it is repaired.
    list.SelectRow(lost);
    list.Command2_Click();
    EXPECT_TRUE(services.browserStarts.empty());
    ASSERT_EQ(services.messages.size(), 1U);
    EXPECT_TRUE(services.messages[0].text.contains(QStringLiteral("another network")));

    list.Command1_Click();
    ASSERT_TRUE(repair.frmMessage.Loaded());
    repair.frmMessage().CmdYes->click();
    Settle();
    auto& login = repair.frmChackPassWord();
    login.Text1->setText("admin");
    login.TxtPassWord->setText("admin");
    login.CmdYes->click();
    Settle();
    ASSERT_TRUE(repair.frmChangeIPAddress.Loaded());
    auto& change = repair.frmChangeIPAddress();
    EXPECT_EQ(change.Text2->text(), "255.255.255.0");
    change.Text1->setText("10.77.0.23");
    change.Text3->setText("10.77.0.1");
    change.CmdOk->click();
    Settle();

    auto& fresh = app.frmMain();
    EXPECT_EQ(fresh.FoundCount(), 4);
    EXPECT_EQ(RowOf(fresh, kLost.camera.address), -1);
    const int moved = RowOf(fresh, "10.77.0.23");
    ASSERT_GE(moved, 0);
    // It answers at its new address: Wizard now leads to the wizard.
    fresh.SelectRow(moved);
    fresh.Command1_Click();
    EXPECT_TRUE(wizard.IsOpen());
  }
  Settle();
}

} // namespace
