// The repair road, offscreen, with a recording device agent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

#include "app/App.h"
#include "app/FrmMain.h"
#include "app/FrmSysAbout.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "support/WindowFixture.h"

namespace {

class RepairTest : public WindowFixture {
protected:
  RepairTest() {
    cam.cameras = {{u"0.13.136.1.2.255", u"10.1.1.9", u"255.255.0.0", u"10.1.0.1"},
                   {u"0.13.136.1.2.7", u"10.1.1.7"}};
    camTemp.connectResult = 0;
    Start().Command1_Click();
  }

  qzr::repair::FrmChackPassWord& Login() {
    repair->frmMessage().CmdYes->click();
    Settle();
    return repair->frmChackPassWord();
  }

  qzr::repair::FrmChangeIPAddress& Change() {
    Login().CmdYes->click();
    Settle();
    return repair->frmChangeIPAddress();
  }
};

TEST_F(RepairTest, ACameraThatDoesNotAnswerOpensThePrompt) {
  ASSERT_TRUE(repair->frmMessage.Loaded());
  auto& prompt = repair->frmMessage();
  EXPECT_EQ(prompt.windowTitle(), "QZR-5500 Series Camera");
  EXPECT_TRUE(prompt.Label2->text().contains("unable to connect to the camera." + QString(84, ' ') +
                                             "Would you like to change"));
  EXPECT_TRUE(app->frmMain().isVisible());
}

TEST_F(RepairTest, NoClosesThePromptAndChangesNothing) {
  repair->frmMessage().CmdNo->click();
  Settle();
  EXPECT_FALSE(repair->frmMessage.Loaded());
  EXPECT_FALSE(repair->frmChackPassWord.Loaded());
  EXPECT_TRUE(app->frmMain().isVisible());
}

TEST_F(RepairTest, YesReplacesThePromptByTheLogin) {
  auto& login = Login();
  EXPECT_FALSE(repair->frmMessage.Loaded());
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(login.Text1->text(), "");
  EXPECT_EQ(login.TxtPassWord->echoMode(), QLineEdit::Password);
  EXPECT_EQ(login.TxtPassWord->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  login.TxtPassWord),
            '*');
  EXPECT_FALSE(login.CmdYes->isDefault());
  EXPECT_FALSE(login.CmdYes->autoDefault());
}

// The list shown again after the about box does not stand above the road's
// dialog: the dialog comes forward with it.
TEST_F(RepairTest, TheLoginStaysAboveTheListAfterTheAboutBox) {
  auto& login = Login();
  app->frmMain().Command4_Click();
  app->frmSysAbout().CmdOK->click();
  Settle();
  QCoreApplication::processEvents();
  EXPECT_TRUE(app->frmMain().isVisible());
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(QApplication::activeWindow(), &login);
}

TEST_F(RepairTest, WithoutAnAdministratorLoginExpectedOkDoesNothing) {
  auto& login = Login();
  camTemp.loginState = 1;
  camTemp.calls.clear();
  services.pointer.clear();
  for (int press = 0; press < 3; ++press) {
    login.CmdYes->click();
  }
  EXPECT_EQ(camTemp.calls, std::vector<std::string>(3, "LoginState"));
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(repair->frmChackPassWord.Loaded());
  // The hourglass stands while the camera is asked.
  EXPECT_EQ(services.pointer, (std::vector<std::string>{"hourglass", "default", "hourglass",
                                                        "default", "hourglass", "default"}));
}

TEST_F(RepairTest, ACameraThatDoesNotAnswerTheLoginIsSaidSo) {
  auto& login = Login();
  for (const char* lost : {"LoginState", "Login"}) {
    services.messages.clear();
    camTemp.outcomes = {{lost, qzr::device::CallOutcome::NoAnswer}};
    login.CmdYes->click();
    ASSERT_EQ(services.messages.size(), 1U) << lost;
    EXPECT_TRUE(services.messages[0].text.startsWith("The camera did not answer.")) << lost;
    EXPECT_TRUE(repair->frmChackPassWord.Loaded());
  }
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
  EXPECT_TRUE(repair->frmChackPassWord.Loaded());
}

TEST_F(RepairTest, AnAcceptedLoginOpensTheAddressDialogWithTheSearchedValues) {
  auto& login = Login();
  camTemp.calls.clear();
  login.CmdYes->click(); // empty ID and password
  Settle();
  // The dialog names the camera by the MAC address it is connected to.
  EXPECT_EQ(camTemp.calls, (std::vector<std::string>{"LoginState", "Login=,", "TargetMac"}));
  EXPECT_FALSE(repair->frmChackPassWord.Loaded());
  auto& change = repair->frmChangeIPAddress();
  EXPECT_TRUE(change.isVisible());
  EXPECT_EQ(change.Label1->text(), "Change IP Address");
  EXPECT_EQ(change.Text1->text(), "10.1.1.9");
  EXPECT_EQ(change.Text2->text(), "255.255.0.0");
  EXPECT_EQ(change.Text3->text(), "10.1.0.1");
}

TEST_F(RepairTest, ARowClickedWhileTheRoadIsOpenChangesNothingOfIt) {
  auto& main = app->frmMain();
  main.SelectRow(1); // the other camera, while the prompt is open
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"10.1.1.7");
  auto& change = Change();
  EXPECT_EQ(change.LblMac->text(), "00 0D 88 01 02 FF");
  EXPECT_EQ(change.Text1->text(), "10.1.1.9");
  EXPECT_EQ(change.Text2->text(), "255.255.0.0");
  EXPECT_EQ(change.Text3->text(), "10.1.0.1");
  // Wizard on the clicked camera only says so, and the road's dialog comes
  // forward, above the list it belongs to.
  main.Command1_Click();
  Settle();
  ASSERT_EQ(services.messages.size(), 1U);
  EXPECT_TRUE(services.messages[0].text.startsWith("The setup of another camera is still open."));
  EXPECT_TRUE(change.isVisible());
  EXPECT_TRUE(change.isActiveWindow());
}

// Each dialog of the road names the camera it was opened on, whatever row
// is clicked meanwhile.
TEST_F(RepairTest, EveryDialogOfTheRoadNamesItsCamera) {
  const QString mac = "00 0D 88 01 02 FF";
  app->frmMain().SelectRow(1);
  EXPECT_TRUE(NamesTheCamera(repair->frmMessage(), mac));
  EXPECT_TRUE(NamesTheCamera(Login(), mac));
  EXPECT_TRUE(NamesTheCamera(Change(), mac));
}

TEST_F(RepairTest, EveryDialogOfTheRoadStaysAboveTheList) {
  const QWindow* list = app->frmMain().windowHandle();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(repair->frmMessage().windowHandle()->transientParent(), list);
  EXPECT_EQ(Login().windowHandle()->transientParent(), list);
  EXPECT_EQ(Change().windowHandle()->transientParent(), list);
}

TEST_F(RepairTest, AnAddressAnotherCameraAnswersAtIsRefusedAndNothingIsWritten) {
  auto& change = Change();
  camTemp.cameras = {{u"2.81.90.0.0.9", u"10.0.0.40"}};
  change.Text1->setText("10.0.0.40");
  camTemp.calls.clear();
  change.CmdOk->click();
  Settle();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(services.messages[0].text.contains("already used by the camera 02 51 5A 00 00 09"));
  for (const std::string& call : camTemp.calls) {
    EXPECT_NE(call.rfind("SetNetwork", 0), 0u);
  }
  EXPECT_TRUE(change.isVisible());
  EXPECT_TRUE(change.Text1->hasFocus() || !change.isActiveWindow());
  EXPECT_EQ(change.Text1->selectedText(), "10.0.0.40");
}

TEST_F(RepairTest, OkWritesTheAddressRestartsWaitsAndSearchesAnew) {
  auto& change = Change();
  change.Text1->setText("300.1.1.1");
  change.Text3->setText("");
  camTemp.calls.clear();
  cam.calls.clear();
  change.CmdOk->click();
  Settle();
  // A fresh search for a camera at the new address comes first.
  EXPECT_EQ(camTemp.calls,
            (std::vector<std::string>{"TargetMac", "Search", "DeviceCount", "TargetMac",
                                      "TargetMac=0.13.136.1.2.255",
                                      "SetNetwork=300.1.1.1,255.255.0.0,", "Restart=1,0"}));
  EXPECT_EQ(app->SelectedCamera.MacAddress, u"00 0D 88 01 02 FF");
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"300.1.1.1");
  EXPECT_EQ(services.waits,
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(15000)});
  EXPECT_EQ(cam.calls.front(), "Search");
  EXPECT_FALSE(repair->IsOpen());
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_TRUE(app->frmMain().isVisible());
  EXPECT_EQ(services.pointer.back(), "default");
}

TEST_F(RepairTest, AFailedWriteIsReportedByHowItFailedAndNothingRestarts) {
  using qzr::device::CallOutcome;
  const struct {
    CallOutcome outcome;
    const char* says;
    bool backToLogin;
  } cases[] = {{CallOutcome::Refused, "The camera refused the value of", false},
               {CallOutcome::NoAnswer, "The camera did not answer.", false},
               {CallOutcome::NotLoggedIn, "The camera closed the session.", true}};
  for (const auto& c : cases) {
    auto& change = Change();
    services.messages.clear();
    camTemp.outcomes = {{"SetNetwork", c.outcome}};
    change.CmdOk->click();
    Settle();
    EXPECT_EQ(camTemp.calls.back().rfind("SetNetwork=", 0), 0U);
    EXPECT_TRUE(services.waits.empty());
    ASSERT_EQ(services.messages.size(), 1U);
    EXPECT_TRUE(services.messages[0].text.startsWith(c.says)) << c.says;
    EXPECT_LE(services.messages[0].text.count("refused"), 1); // said once
    EXPECT_EQ(repair->frmChangeIPAddress.Loaded(), !c.backToLogin);
    EXPECT_EQ(repair->frmChackPassWord.Loaded(), c.backToLogin);
    repair->Close();
    repair->Open();
    Settle();
  }
}

} // namespace
