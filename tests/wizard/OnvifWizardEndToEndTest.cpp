// The wizard against real qzr-camd cameras of another make that speak ONVIF
// alone, listed beside QZR cameras by the program's one search: the road from
// the list through the account page, the address page and the summary's
// Restart to the new list, under each way a camera proves an account.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "support/EndToEnd.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmsetLanEnd.h"

namespace {

using qzr::device::DeviceProtocol;
using namespace qzr::wizard;

constexpr int kQzrCameras = 2;
// The simulator's factory network settings.
const QString kCameraMask = QStringLiteral("255.0.0.0");
const QString kCameraGateway = QStringLiteral("127.0.0.1");
const QString kPasswordMessage =
    QStringLiteral("Old Password Error . Please Re-Enter The Correct Password");

// A login an ONVIF camera refused: the page's own message, then what to do on
// the camera's web page if the password was right.
void ExpectPasswordRefusal(const QString& told) {
  EXPECT_TRUE(told.startsWith(kPasswordMessage + "\n\n")) << told.toStdString();
  EXPECT_TRUE(told.contains("enable ONVIF on the camera's web page")) << told.toStdString();
}

std::u16string U(const std::string& text) {
  return {text.begin(), text.end()};
}

std::string Narrow(const std::u16string& text) {
  return {text.begin(), text.end()};
}

class OnvifWizardEndToEndTest : public testing::Test {
protected:
  void Start(OnvifCameras cameras) {
    program = std::make_unique<EndToEnd>(DaemonProcess::Options{kQzrCameras, {}, false},
                                         std::move(cameras));
  }

  qzr::app::FrmMain& List() { return program->List(); }
  RecordingServices& Services() { return program->services; }
  WizardRoad& Wizard() { return program->wizard; }
  DaemonProcess& Onvif() { return *program->onvif; }

  // Opens the wizard on the ONVIF camera listed at address.
  FrmSetPassword& OpenWizardOn(const std::string& address) {
    const int row = RowOf(List(), address);
    EXPECT_GE(row, 0) << address;
    List().SelectRow(row);
    List().Command1_Click();
    EXPECT_TRUE(Wizard().IsOpen());
    return Wizard().frmSetPassword();
  }

  // Through the account page (with the given new password, when any) and the
  // address page with a new address, to the summary.
  FrmsetLanEnd& ToSummary(FrmSetPassword& account, const QString& password,
                          const std::string& address) {
    if (!password.isEmpty()) {
      account.Check1->click();
      account.TxtNewPassword->setText(password);
      account.TxtReconfirm->setText(password);
    }
    account.CmdNext->click();
    FrmSetIPAddress& page = Wizard().frmSetIPAddress();
    EXPECT_TRUE(page.isVisible());
    page.TxtIPAddress->setText(QString::fromStdString(address));
    // An ONVIF camera's search answer tells neither its mask nor its
    // gateway: the installer types the camera's.
    page.TxtSubnetMask->setText(kCameraMask);
    page.TxtGateway->setText(kCameraGateway);
    page.CmdNext->click();
    EXPECT_TRUE(Wizard().frmsetLanEnd.Loaded()) << Told();
    return Wizard().frmsetLanEnd();
  }

  // The list after a restart: every camera once, the moved one only at its
  // new address and still as ONVIF.
  void ExpectListedOnlyAt(const std::string& address, const std::string& former, int onvifCameras) {
    EXPECT_TRUE(List().isVisible());
    EXPECT_EQ(List().FoundCount(), kQzrCameras + onvifCameras);
    const int row = RowOf(List(), address);
    ASSERT_GE(row, 0) << address;
    EXPECT_EQ(RowOf(List(), former), -1);
    program->cam.DeviceIndex(List().Rows().AgentIndex(row));
    EXPECT_EQ(program->cam.DeviceKind(), DeviceProtocol::Onvif);
  }

  // A login at address through a fresh agent of the program's kind, which
  // sends it to the ONVIF agent.
  int32_t LoginAt(const std::string& address, std::u16string_view id,
                  std::u16string_view password) {
    const auto agent = program->NewAgent();
    agent->TargetIp(U(address));
    EXPECT_EQ(agent->Connect(), qzr::device::kConnected) << Narrow(agent->LastRefusal());
    return agent->Login(id, password);
  }

  // Every message told so far, for a failure's report.
  std::string Told() {
    std::string told;
    for (const auto& message : Services().messages) {
      told += message.text.toStdString() + "\n";
    }
    return told;
  }

  std::unique_ptr<EndToEnd> program;
};

struct RoadCase {
  const char* scheme;
  int clockOffset; // seconds the camera's clock is ahead of ours
};

class OnvifWizardRoadTest : public OnvifWizardEndToEndTest,
                            public testing::WithParamInterface<RoadCase> {};

INSTANTIATE_TEST_SUITE_P(SchemesAndClocks, OnvifWizardRoadTest,
                         testing::Values(RoadCase{"digest", 0}, RoadCase{"usernametoken", 0},
                                         RoadCase{"digest", 86400},
                                         RoadCase{"usernametoken", 86400}),
                         [](const testing::TestParamInfo<RoadCase>& info) {
                           return std::string(info.param.scheme) +
                                  (info.param.clockOffset == 0 ? "_clockRight" : "_clockADayOff");
                         });

TEST_P(OnvifWizardRoadTest, TakesANewPasswordAndAddressAfterAWrongPassword) {
  Start({2,
         true,
         {"--onvif-auth", GetParam().scheme, "--onvif-clock-offset",
          std::to_string(GetParam().clockOffset)}});
  const std::string former = Onvif().CameraAddress(1);
  const std::string moved = Onvif().SpareAddress(5);
  FrmSetPassword& account = OpenWizardOn(former);
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("guess");
  account.CmdNext->click();
  ASSERT_EQ(Services().messages.size(), 1u);
  ExpectPasswordRefusal(Services().messages[0].text);
  EXPECT_TRUE(account.isVisible());

  account.TxtOldPassword->setText("admin");
  FrmsetLanEnd& summary = ToSummary(account, "Site_42", moved);
  program->RestartsAt(moved, kOnvifHttpsPort);
  summary.CmdRestart->click();
  Settle();

  EXPECT_EQ(Services().messages.size(), 1u); // only the wrong password
  EXPECT_TRUE(Services().questions.empty()); // HTTPS: no password in clear
  EXPECT_EQ(Services().waits.size(), 1u);
  EXPECT_FALSE(Wizard().IsOpen());
  ExpectListedOnlyAt(moved, former, 2);
  EXPECT_EQ(LoginAt(moved, u"admin", u"admin"), qzr::device::kLoginRejected);
  EXPECT_EQ(LoginAt(moved, u"admin", u"Site_42"), qzr::device::kLoginAccepted);
}

// Cameras as the field has them, beside a plain one on a mixed site: the
// same road, from the list to the new list, for the hardest of them.
struct FieldCase {
  const char* name;
  const char* quirks;
};

class OnvifWizardFieldTest : public OnvifWizardEndToEndTest,
                             public testing::WithParamInterface<FieldCase> {};

INSTANTIATE_TEST_SUITE_P(
    Field, OnvifWizardFieldTest,
    testing::Values(
        // Digest only, refusals as HTML pages, the clock at 2000-01-01.
        FieldCase{"DigestOnlyHtmlRefusalsClockReset", "digest-only,html-401,clock-reset"},
        // Lists no user to a caller without credentials, wants a login for all else.
        FieldCase{"EmptyUserListWithoutLogin", "open-getusers"},
        // Takes the new address at once, before any reboot.
        FieldCase{"MovesAtOnce", "moves-at-once"}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_P(OnvifWizardFieldTest, TakesANewPasswordAndAddressAfterAWrongPassword) {
  Start({2, true, {"--onvif-camera-quirks", std::string("1=") + GetParam().quirks}});
  const std::string former = Onvif().CameraAddress(1);
  const std::string moved = Onvif().SpareAddress(5);
  FrmSetPassword& account = OpenWizardOn(former);
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("guess");
  account.CmdNext->click();
  ASSERT_EQ(Services().messages.size(), 1u) << Told();
  ExpectPasswordRefusal(Services().messages[0].text);
  EXPECT_TRUE(account.isVisible());

  account.TxtOldPassword->setText("admin");
  FrmsetLanEnd& summary = ToSummary(account, "Site_42", moved);
  program->RestartsAt(moved, kOnvifHttpsPort);
  summary.CmdRestart->click();
  Settle();

  EXPECT_EQ(Services().messages.size(), 1u) << Told(); // only the wrong password
  EXPECT_EQ(Services().waits.size(), 1u);
  EXPECT_FALSE(Wizard().IsOpen());
  ExpectListedOnlyAt(moved, former, 2);
  EXPECT_EQ(LoginAt(moved, u"admin", u"admin"), qzr::device::kLoginRejected);
  EXPECT_EQ(LoginAt(moved, u"admin", u"Site_42"), qzr::device::kLoginAccepted);
}

// A camera that answers SystemReboot with success and does not reboot, after
// it took the new password (which is in effect at once): the message says
// so, and not that nothing was changed.
TEST_F(OnvifWizardEndToEndTest, ARebootNotTakenAfterANewPasswordSaysWhatIsInEffect) {
  Start({1, true, {"--onvif-quirks", "reboot-ignored"}});
  const std::string former = Onvif().CameraAddress(0);
  FrmSetPassword& account = OpenWizardOn(former);
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  FrmsetLanEnd& summary = ToSummary(account, "Site_42", Onvif().SpareAddress(5));
  summary.CmdRestart->click();
  Settle();

  ASSERT_EQ(Services().messages.size(), 1u) << Told();
  const QString& told = Services().messages[0].text;
  EXPECT_TRUE(told.contains("The camera did not reboot")) << told.toStdString();
  EXPECT_TRUE(told.contains("Already in effect: the new password")) << told.toStdString();
  EXPECT_FALSE(told.contains("Nothing has been changed")) << told.toStdString();
  EXPECT_TRUE(summary.isVisible());
  EXPECT_EQ(LoginAt(former, u"admin", u"Site_42"), qzr::device::kLoginAccepted);
}

TEST_F(OnvifWizardEndToEndTest, AnAddressTheCameraRefusesIsToldWithItsReasonAndNothingApplied) {
  Start({});
  const std::string former = Onvif().CameraAddress(0);
  FrmSetPassword& account = OpenWizardOn(former);
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  // The page takes the broadcast address of the camera's network; the camera
  // does not.
  FrmsetLanEnd& summary = ToSummary(account, "Site_42", "127.255.255.255");
  summary.CmdRestart->click();
  Settle();

  ASSERT_EQ(Services().messages.size(), 1u);
  EXPECT_TRUE(Services().messages[0].text.contains("network or broadcast address"))
      << Services().messages[0].text.toStdString();
  EXPECT_TRUE(Services().waits.empty());
  EXPECT_TRUE(summary.isVisible());
  // The password was not changed either.
  EXPECT_EQ(LoginAt(former, u"admin", u"admin"), qzr::device::kLoginAccepted);
}

TEST_F(OnvifWizardEndToEndTest, AFactoryNewCameraGetsItsFirstAdministrator) {
  Start({1, true, {"--onvif-factory-state"}});
  const std::string former = Onvif().CameraAddress(0);
  const std::string moved = Onvif().SpareAddress(7);
  FrmSetPassword& account = OpenWizardOn(former);
  // No user yet: the camera names none and takes the empty account.
  EXPECT_TRUE(account.TxtOldSysAdminID->text().isEmpty());
  account.Check2->click();
  account.TxtNewUserName->setText("boss");
  account.TxtUserNameReconfirm->setText("boss");
  FrmsetLanEnd& summary = ToSummary(account, "s3cret", moved);
  program->RestartsAt(moved, kOnvifHttpsPort);
  summary.CmdRestart->click();
  Settle();

  EXPECT_TRUE(Services().messages.empty()) << Told();
  ExpectListedOnlyAt(moved, former, 1);
  EXPECT_EQ(LoginAt(moved, u"boss", u"wrong"), qzr::device::kLoginRejected);
  EXPECT_EQ(LoginAt(moved, u"boss", u"s3cret"), qzr::device::kLoginAccepted);
}

// Over plain HTTP, a camera with no user yet would get the password typed at
// the login as its first administrator's: asked first, and only Yes sends it.
TEST_F(OnvifWizardEndToEndTest, AFirstAdministratorsPasswordInClearIsSentOnlyAfterYes) {
  Start({1, false, {"--onvif-factory-state"}});
  const std::string former = Onvif().CameraAddress(0);
  const std::string moved = Onvif().SpareAddress(9);
  FrmSetPassword& account = OpenWizardOn(former);
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("S1tepass");
  FrmsetLanEnd& summary = ToSummary(account, "", moved);

  Services().answers = {false};
  summary.CmdRestart->click();
  Settle();
  ASSERT_EQ(Services().questions.size(), 1u) << Told();
  EXPECT_TRUE(Services().questions[0].text.contains("says it has no user yet"));
  EXPECT_TRUE(Services().questions[0].text.endsWith("Send the password anyway?"));
  EXPECT_TRUE(Services().waits.empty());
  EXPECT_FALSE(TakesConnectionsAt(moved, kOnvifHttpPort));

  Services().answers = {true};
  program->RestartsAt(moved, kOnvifHttpPort);
  summary.CmdRestart->click();
  Settle();
  EXPECT_TRUE(Services().messages.empty()) << Told();
  ExpectListedOnlyAt(moved, former, 1);
  EXPECT_EQ(LoginAt(moved, u"admin", u"wrong"), qzr::device::kLoginRejected);
  EXPECT_EQ(LoginAt(moved, u"admin", u"S1tepass"), qzr::device::kLoginAccepted);
}

TEST_F(OnvifWizardEndToEndTest, APasswordThatWouldTravelInClearIsSentOnlyAfterYes) {
  Start({1, false, {}});
  const std::string former = Onvif().CameraAddress(0);
  const std::string moved = Onvif().SpareAddress(8);
  FrmSetPassword& account = OpenWizardOn(former);
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  FrmsetLanEnd& summary = ToSummary(account, "Site_42", moved);

  Services().answers = {false};
  summary.CmdRestart->click();
  Settle();
  ASSERT_EQ(Services().questions.size(), 1u);
  EXPECT_TRUE(Services().questions[0].text.endsWith("Send the new password anyway?"));
  EXPECT_TRUE(Services().waits.empty());
  EXPECT_TRUE(summary.isVisible());
  EXPECT_EQ(LoginAt(former, u"admin", u"admin"), qzr::device::kLoginAccepted);
  EXPECT_FALSE(TakesConnectionsAt(moved, kOnvifHttpPort));

  Services().answers = {true};
  program->RestartsAt(moved, kOnvifHttpPort);
  summary.CmdRestart->click();
  Settle();
  EXPECT_EQ(Services().questions.size(), 2u);
  EXPECT_TRUE(Services().messages.empty()) << Told();
  ExpectListedOnlyAt(moved, former, 1);
  EXPECT_EQ(LoginAt(moved, u"admin", u"Site_42"), qzr::device::kLoginAccepted);
}

TEST_F(OnvifWizardEndToEndTest, ACameraWhoseCertificateChangedIsRefusedAndOpensNoRoad) {
  Start({});
  const std::string address = Onvif().CameraAddress(0);
  // Pinned on first use.
  EXPECT_EQ(LoginAt(address, u"admin", u"admin"), qzr::device::kLoginAccepted);
  // The camera comes back with a new certificate at the same address.
  Onvif().Kill();
  std::filesystem::remove(Onvif().stateDir() + "/onvif-tls.pem");
  Onvif().Start();

  const int row = RowOf(List(), address);
  ASSERT_GE(row, 0);
  List().SelectRow(row);
  List().Command1_Click();
  Settle();
  ASSERT_EQ(Services().messages.size(), 1u);
  EXPECT_TRUE(Services().messages[0].text.contains("certificate has changed"))
      << Services().messages[0].text.toStdString();
  EXPECT_FALSE(Wizard().IsOpen());
  EXPECT_TRUE(List().isVisible());
}

// The search answer tells neither the mask nor the gateway, but the camera
// tells both once logged in: the address page starts from them, as it does
// from a QZR camera's answer, so that Next with the address alone changed
// leaves them as they are. Disabled until the page is filled so: today both
// fields open empty, and Next then removes the camera's gateway.
TEST_F(OnvifWizardEndToEndTest, TheAddressPageStartsFromTheCamerasMaskAndGateway) {
  Start({});
  FrmSetPassword& account = OpenWizardOn(Onvif().CameraAddress(0));
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  account.CmdNext->click();
  FrmSetIPAddress& page = Wizard().frmSetIPAddress();
  ASSERT_TRUE(page.isVisible()) << Told();
  EXPECT_EQ(page.TxtIPAddress->text().toStdString(), Onvif().CameraAddress(0));
  EXPECT_EQ(page.TxtSubnetMask->text().toStdString(), kCameraMask.toStdString());
  EXPECT_EQ(page.TxtGateway->text().toStdString(), kCameraGateway.toStdString());
}

} // namespace
