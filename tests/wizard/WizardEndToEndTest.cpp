// The wizard against a real qzr-camd: a wired and a wireless camera are each
// configured through every page, restarted, and found again with their new
// settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "support/EndToEnd.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmSetupEnd.h"
#include "wizard/FrmWireless.h"
#include "wizard/FrmsetLanEnd.h"

namespace {

using namespace qzr::wizard;

constexpr int kWiredCamera = 0;
constexpr int kWirelessCamera = 1; // every second camera is the wireless model
// 26 hex digits, the longest key NewKeyLimit allows for the Hex format.
const QString kHexKey = QStringLiteral("0123456789abcdef0123456789");

class WizardEndToEndTest : public testing::Test {
protected:
  // Opens the wizard on the camera listed at address, with its current
  // administrator account proved (after one wrong password).
  FrmSetPassword& OpenWizardOn(const std::string& address) {
    qzr::app::FrmMain& main = app->frmMain();
    const int row = RowOf(main, address);
    EXPECT_GE(row, 0);
    main.SelectRow(row);
    main.Command1_Click();
    FrmSetPassword& page = wizard.frmSetPassword();
    page.TxtOldSysAdminID->setText("admin");
    // The first Next with a wrong password must produce exactly one message. That message is why
    // the tests later expect one message when nothing else goes wrong.
    page.TxtOldPassword->setText("guess");
    page.CmdNext->click();
    EXPECT_EQ(services.messages.size(), 1u);
    // The right password is only typed in here. The caller clicks Next after making its own
    // changes.
    page.TxtOldPassword->setText("admin");
    return page;
  }

  // A new configuration connection with the camera now at address.
  std::unique_ptr<qzr::device::NetworkDeviceAgent> ConnectTo(const std::string& address) {
    auto agent = std::make_unique<qzr::device::NetworkDeviceAgent>(
        std::vector<qzr::device::DiscoveryTarget>{daemon.Target()});
    const int row = RowOf(app->frmMain(), address);
    EXPECT_GE(row, 0);
    // Selects the row's camera on cam so that its IP and MAC can be copied into the new agent.
    cam.DeviceIndex(app->frmMain().Rows().AgentIndex(row));
    agent->TargetIp(cam.DeviceIp());
    agent->TargetMac(cam.DeviceMac());
    agent->TargetPort(8481);
    // Each test expects Connect to return 1 here.
    EXPECT_EQ(agent->Connect(), 1);
    return agent;
  }

  void ExpectListedOnlyAt(const std::string& address, const std::string& former) {
    qzr::app::FrmMain& main = app->frmMain();
    EXPECT_TRUE(main.isVisible());
    // The count stays at 2 after the restart, so the moved camera must replace its former row
    // rather than add a new one.
    EXPECT_EQ(main.FoundCount(), 2);
    EXPECT_GE(RowOf(main, address), 0);
    EXPECT_EQ(RowOf(main, former), -1);
  }

  // The references below bind to members of program, so program must stay declared before them.
  EndToEnd program{DaemonProcess::Options{2, {}, false}};
  DaemonProcess& daemon = program.daemon;
  RecordingServices& services = program.services;
  qzr::device::MixedDeviceAgent& cam = program.cam;
  std::unique_ptr<qzr::app::App>& app = program.app;
  qzr::wizard::WizardRoad& wizard = program.wizard;
};

TEST_F(WizardEndToEndTest, AWiredCameraTakesANewPasswordAndAddress) {
  const std::string former = daemon.CameraAddress(kWiredCamera);
  const std::string moved = daemon.SpareAddress(5);
  FrmSetPassword& account = OpenWizardOn(former);
  account.Check1->click();
  account.TxtNewPassword->setText("Site_42");
  account.TxtReconfirm->setText("Site_42");
  account.CmdNext->click();
  FrmSetIPAddress& address = wizard.frmSetIPAddress();
  ASSERT_TRUE(address.isVisible());
  address.TxtIPAddress->setText(QString::fromStdString(moved));
  address.CmdNext->click();
  // A wired camera goes from the IP page straight to the LAN end page and never loads the wireless
  // page.
  ASSERT_TRUE(wizard.frmsetLanEnd.Loaded());
  EXPECT_FALSE(wizard.frmWireless.Loaded());
  // Called before Restart is clicked.
  program.RestartsAt(moved);
  wizard.frmsetLanEnd().CmdRestart->click();
  Settle();

  // Exactly one wait is recorded for the restart.
  EXPECT_EQ(services.waits.size(), 1u);
  EXPECT_EQ(services.messages.size(), 1u); // only the wrong password
  ExpectListedOnlyAt(moved, former);
  const auto agent = ConnectTo(moved);
  // In these tests 3 is the result of an accepted login and 2 of a refused one: the old password
  // now fails and the new one works.
  EXPECT_EQ(agent->Login(u"admin", u"admin"), 2);
  EXPECT_EQ(agent->Login(u"admin", u"Site_42"), 3);
}

TEST_F(WizardEndToEndTest, AWirelessCameraTakesANewIdAddressAndWirelessSettings) {
  const std::string former = daemon.CameraAddress(kWirelessCamera);
  const std::string moved = daemon.SpareAddress(6);
  FrmSetPassword& account = OpenWizardOn(former);
  // Check2 ticks the new-id box, while Check1 in the other tests ticks the new-password box.
  account.Check2->click();
  account.TxtNewUserName->setText("operator");
  account.TxtUserNameReconfirm->setText("operator");
  account.CmdNext->click();
  FrmSetIPAddress& address = wizard.frmSetIPAddress();
  address.TxtIPAddress->setText(QString::fromStdString(moved));
  address.CmdNext->click();

  ASSERT_TRUE(wizard.frmWireless.Loaded());
  FrmWireless& wireless = wizard.frmWireless();
  ASSERT_TRUE(wireless.isVisible());
  // The third connection mode button is expected to be stored as WlanMode 2.
  wireless.optConnectionMode[2]->click();
  wireless.txtWlanESSID->setText("Warehouse");
  wireless.CboChannel->setEditText("11");
  wireless.CheckEWK->click();
  // The second format button picks Hex, which is checked later through the 0x100 flag bit.
  wireless.optWEPKeyFormat[1]->click();
  wireless.txtNewWlanWEPKey->setText(kHexKey);
  wireless.txtWlanWEPKeyConfirm->setText(kHexKey);
  wireless.CmdNext->click();
  FrmSetupEnd& summary = wizard.frmSetupEnd();
  ASSERT_TRUE(summary.isVisible());
  // The summary masks the key with one asterisk per character, 26 here.
  EXPECT_EQ(summary.LblWebKey->text(), QString(26, '*'));
  program.RestartsAt(moved);
  summary.CmdRestart->click();
  Settle();

  EXPECT_EQ(services.messages.size(), 1u); // only the wrong password
  ExpectListedOnlyAt(moved, former);
  const auto agent = ConnectTo(moved);
  EXPECT_EQ(agent->Login(u"admin", u"admin"), 2);
  ASSERT_EQ(agent->Login(u"operator", u"admin"), 3);
  EXPECT_EQ(agent->GetIntParam(u"WlanMode"), 2);
  EXPECT_EQ(agent->GetStrParam(u"WlanESSID"), u"Warehouse");
  EXPECT_EQ(agent->GetIntParam(u"WlanChannel"), 11);
  EXPECT_NE(agent->GetIntParam(u"WlanWEPFlag") & 0x100, 0);
  EXPECT_EQ(agent->GetStrParam(u"WlanWEPKeyHEX"), kHexKey.toStdU16String());
}

TEST_F(WizardEndToEndTest, AnAddressTheCameraRefusesChangesNothing) {
  const std::string former = daemon.CameraAddress(kWiredCamera);
  FrmSetPassword& account = OpenWizardOn(former);
  // Next without ticking either box keeps the current account.
  account.CmdNext->click();
  // The page's pattern lets group values up to 299 through; the camera does
  // not.
  wizard.frmSetIPAddress().TxtIPAddress->setText("127.0.0.256");
  wizard.frmSetIPAddress().CmdNext->click();
  wizard.frmsetLanEnd().CmdRestart->click();
  Settle();

  // The first message is the wrong password from OpenWizardOn, and the second is the camera's
  // refusal.
  ASSERT_EQ(services.messages.size(), 2u);
  // Named by the field's label, and said once.
  EXPECT_TRUE(services.messages[1].text.contains("the IP Address"))
      << services.messages[1].text.toStdString();
  // The message names the field by its label, not by the parameter name.
  EXPECT_FALSE(services.messages[1].text.contains("SysIPAddress"));
  EXPECT_EQ(services.messages[1].text.count("refused"), 1);
  // No wait is recorded, the LAN end page stays open, and the old password still logs in.
  EXPECT_TRUE(services.waits.empty());
  EXPECT_TRUE(wizard.frmsetLanEnd().isVisible());
  const auto agent = ConnectTo(former);
  EXPECT_EQ(agent->Login(u"admin", u"admin"), 3);
}

// The page lets an empty new password and a long network name through; the
// camera refuses both at Restart, and nothing changes.
TEST_F(WizardEndToEndTest, AnEmptyPasswordOrALongNetworkNameIsRefusedAtRestart) {
  const std::string former = daemon.CameraAddress(kWirelessCamera);
  FrmSetPassword& account = OpenWizardOn(former);
  account.Check1->click();
  account.CmdNext->click();
  wizard.frmSetIPAddress().CmdNext->click();
  FrmWireless& wireless = wizard.frmWireless();
  // 40 characters pass the page, since the page only refuses 500 or more, but the camera refuses
  // the name.
  wireless.txtWlanESSID->setText(QString(40, 'n'));
  wireless.CmdNext->click();
  FrmSetupEnd& summary = wizard.frmSetupEnd();
  ASSERT_TRUE(summary.isVisible());
  summary.CmdRestart->click();
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_TRUE(services.messages[1].text.contains("the Network Name (SSID)"))
      << services.messages[1].text.toStdString();
  EXPECT_TRUE(services.messages[1].text.contains("Nothing has been changed"));

  summary.CmdBack->click();
  // With 32 characters the name gets past the camera, so the empty new password is refused next.
  wireless.txtWlanESSID->setText(QString(32, 'n'));
  wireless.CmdNext->click();
  summary.CmdRestart->click();
  Settle();
  ASSERT_EQ(services.messages.size(), 3u);
  EXPECT_TRUE(services.messages[2].text.contains("the New Password"))
      << services.messages[2].text.toStdString();
  EXPECT_TRUE(services.messages[2].text.contains("Nothing has been changed"));
  EXPECT_TRUE(services.waits.empty());
  const auto agent = ConnectTo(former);
  // The empty password is refused and "admin" still works, and the ESSID is still empty.
  EXPECT_EQ(agent->Login(u"admin", u""), 2);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  EXPECT_EQ(agent->GetStrParam(u"WlanESSID"), u"");
}

} // namespace
