// The repair road, offscreen, with a recording device agent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/App.h"
#include "app/FrmMain.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "repair/RepairRoad.h"
#include "support/FakeAgent.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"

namespace {

// A camera agent whose login answers are scripted.
class LoginAgent : public FakeAgent {
public:
  int32_t loginState = 2;
  bool networkAccepted = true;
  int32_t LoginState() override {
    FakeAgent::LoginState();
    return loginState;
  }
  bool SetNetwork(std::u16string_view address, std::u16string_view mask,
                  std::u16string_view gateway) override {
    FakeAgent::SetNetwork(address, mask, gateway);
    return networkAccepted;
  }
  std::u16string LastRefusal() override { return u"The camera refused the value."; }
};

class RepairTest : public testing::Test {
protected:
  RepairTest() {
    cam.cameras = {{u"0.13.136.1.2.255", u"10.1.1.9", u"255.255.0.0", u"10.1.0.1"}};
    camTemp.connectResult = 0;
    qzr::repair::InstallRepairRoad(*app);
    app->Start();
    Settle();
    app->frmMain().Command1_Click();
  }
  ~RepairTest() override {
    app.reset();
    Settle();
  }

  qzr::repair::FrmChackPassWord& Login() {
    app->frmMessage().CmdYes->click();
    Settle();
    return app->frmChackPassWord();
  }

  RecordingServices services;
  FakeAgent cam;
  LoginAgent camTemp;
  std::unique_ptr<qzr::app::App> app = std::make_unique<qzr::app::App>(cam, camTemp);
};

TEST_F(RepairTest, ACameraThatDoesNotAnswerOpensThePrompt) {
  ASSERT_TRUE(app->frmMessage.Loaded());
  auto& prompt = app->frmMessage();
  EXPECT_EQ(prompt.windowTitle(), "QZR-5500 Series Camera");
  EXPECT_TRUE(prompt.Label2->text().contains("unable to connect to the camera." + QString(84, ' ') +
                                             "Would you like to change"));
  EXPECT_TRUE(app->frmMain().isVisible());
}

TEST_F(RepairTest, NoClosesThePromptAndChangesNothing) {
  app->frmMessage().CmdNo->click();
  Settle();
  EXPECT_FALSE(app->frmMessage.Loaded());
  EXPECT_FALSE(app->frmChackPassWord.Loaded());
  EXPECT_TRUE(app->frmMain().isVisible());
}

TEST_F(RepairTest, YesReplacesThePromptByTheLogin) {
  auto& login = Login();
  EXPECT_FALSE(app->frmMessage.Loaded());
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(login.Text1->text(), "");
  EXPECT_EQ(login.TxtPassWord->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(login.CmdYes->isDefault());
  EXPECT_FALSE(login.CmdYes->autoDefault());
}

TEST_F(RepairTest, WithoutAnAdministratorLoginExpectedOkDoesNothing) {
  auto& login = Login();
  camTemp.loginState = 1;
  camTemp.calls.clear();
  for (int press = 0; press < 3; ++press) {
    login.CmdYes->click();
  }
  EXPECT_EQ(camTemp.calls, std::vector<std::string>(3, "LoginState"));
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(app->frmChackPassWord.Loaded());
}

TEST_F(RepairTest, ARejectedLoginSaysSoAndKeepsTheFields) {
  auto& login = Login();
  camTemp.loginResult = 2;
  login.Text1->setText("admin");
  login.TxtPassWord->setText("wrong");
  login.CmdYes->click();
  ASSERT_EQ(services.messages.size(), 1U);
  EXPECT_EQ(services.messages[0].title, "QZR-5500");
  EXPECT_EQ(services.messages[0].text, "Password Error . Please Re-Enter The Correct Password");
  EXPECT_EQ(services.messages[0].icon, qzr::platform::MessageIcon::Critical);
  EXPECT_EQ(login.Text1->text(), "admin");
  EXPECT_EQ(login.TxtPassWord->text(), "wrong");
  camTemp.loginResult = 7; // neither accepted nor rejected: no reaction
  login.CmdYes->click();
  EXPECT_EQ(services.messages.size(), 1U);
  EXPECT_TRUE(app->frmChackPassWord.Loaded());
}

TEST_F(RepairTest, AnAcceptedLoginOpensTheAddressDialogWithTheSearchedValues) {
  auto& login = Login();
  camTemp.calls.clear();
  login.CmdYes->click(); // empty ID and password
  Settle();
  EXPECT_EQ(camTemp.calls, (std::vector<std::string>{"LoginState", "Login=,"}));
  EXPECT_FALSE(app->frmChackPassWord.Loaded());
  auto& change = app->frmChangeIPAddress();
  EXPECT_TRUE(change.isVisible());
  EXPECT_EQ(change.Label1->text(), "Change IP Address");
  EXPECT_EQ(change.Text1->text(), "10.1.1.9");
  EXPECT_EQ(change.Text2->text(), "255.255.0.0");
  EXPECT_EQ(change.Text3->text(), "10.1.0.1");
}

TEST_F(RepairTest, OkWritesTheAddressRestartsWaitsAndSearchesAnew) {
  Login().CmdYes->click();
  Settle();
  auto& change = app->frmChangeIPAddress();
  change.Text1->setText("300.1.1.1");
  change.Text3->setText("");
  camTemp.calls.clear();
  cam.calls.clear();
  change.CmdOk->click();
  Settle();
  EXPECT_EQ(camTemp.calls,
            (std::vector<std::string>{"TargetMac", "TargetMac=0.13.136.1.2.255",
                                      "SetNetwork=300.1.1.1,255.255.0.0,", "Restart=1,0"}));
  EXPECT_EQ(app->SelectedCamera.MacAddress, u"00 0D 88 01 02 FF");
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"300.1.1.1");
  EXPECT_EQ(services.waits,
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(15000)});
  EXPECT_EQ(cam.calls.front(), "Search");
  EXPECT_FALSE(app->frmChangeIPAddress.Loaded());
  EXPECT_TRUE(app->frmMain().isVisible());
  EXPECT_EQ(services.pointer.back(), "default");
}

TEST_F(RepairTest, ARefusedAddressIsReportedAndNothingRestarts) {
  Login().CmdYes->click();
  Settle();
  camTemp.networkAccepted = false;
  camTemp.calls.clear();
  app->frmChangeIPAddress().CmdOk->click();
  EXPECT_EQ(camTemp.calls.back().rfind("SetNetwork=", 0), 0U);
  EXPECT_TRUE(services.waits.empty());
  ASSERT_EQ(services.messages.size(), 1U);
  EXPECT_TRUE(services.messages[0].text.contains("refused"));
  EXPECT_TRUE(app->frmChangeIPAddress.Loaded());
}

} // namespace
