// The windows as a window manager and a keyboard reach them, offscreen: every
// window closed through the window manager takes its own way out; no road
// starts on another camera while one is open; input that arrives while a
// handler blocks is dropped; Space, Enter and Escape.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>

#include "app/FrmSysAbout.h"
#include "repair/FrmChackPassWord.h"
#include "repair/FrmChangeIPAddress.h"
#include "repair/FrmMessage.h"
#include "support/WindowFixture.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmSetupEnd.h"
#include "wizard/FrmWireless.h"
#include "wizard/FrmsetLanEnd.h"

namespace {

// A window about to be shown is moved inside its screen.
TEST(ShiftInsideTest, MovesAFrameInsideTheAreaAndOnlyAsFarAsNeeded) {
  const QRect screen(0, 0, 1024, 768);
  const struct {
    QRect frame;
    QPoint shift;
  } cases[] = {
      {{424, 338, 600, 430}, {0, 0}},        // exactly in the corner
      {{424, 338, 600, 480}, {0, -50}},      // 50 px too tall for where it stands
      {{500, -20, 600, 430}, {-76, 20}},     // off the right and the top
      {{-30, 100, 600, 430}, {30, 0}},       // off the left
      {{100, 500, 600, 900}, {0, -500}},     // taller than the screen: its top stays on it
      {{1200, 900, 100, 100}, {-276, -232}}, // wholly off
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qzr::platform::ShiftInside(c.frame, screen), c.shift)
        << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
  }
}

constexpr int kWired = 0;
constexpr int kWireless = 1;
constexpr int kSilent = 2; // does not answer at its address

class WindowManagerTest : public WindowFixture {
protected:
  WindowManagerTest() {
    cam.cameras = {{u"0.13.136.1.2.3", u"192.168.0.31"},
                   {u"0.13.136.1.2.4", u"192.168.0.32"},
                   {u"0.13.136.1.2.5", u"192.168.0.33", u"255.255.0.0", u"192.168.0.1"}};
    camTemp.strParams = {{u"SysAdminID", u"admin"}};
    camTemp.intParams = {{u"WlanChannel", 6}};
    Start();
  }

  // Wizard on the camera of row: the wireless model on kWireless; kSilent
  // does not answer.
  void PressWizardOn(int row) {
    camTemp.connectResult = row == kSilent ? 0 : 1;
    camTemp.deviceType = row == kWireless ? 1 << 29 : 0;
    app->frmMain().SelectRow(row);
    app->frmMain().Command1->click();
    Settle();
  }

  qzr::wizard::FrmSetIPAddress& AddressPage(int row) {
    PressWizardOn(row);
    auto& account = wizard->frmSetPassword();
    account.TxtOldSysAdminID->setText("admin");
    account.CmdNext->click();
    return wizard->frmSetIPAddress();
  }

  qzr::repair::FrmChangeIPAddress& ChangeDialog() {
    PressWizardOn(kSilent);
    repair->frmMessage().CmdYes->click();
    repair->frmChackPassWord().CmdYes->click();
    Settle();
    return repair->frmChangeIPAddress();
  }

  std::vector<QWidget*> Visible() const {
    std::vector<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible()) {
        shown.push_back(window);
      }
    }
    return shown;
  }
};

TEST_F(WindowManagerTest, EveryWindowClosedByTheWindowManagerTakesItsOwnWayOut) {
  using Reach = std::function<QWidget*()>;
  const struct {
    const char* window;
    Reach reach;
    Reach expected; // the window shown afterwards; none when the program ends
  } cases[] = {
      {"FrmMain", [&] { return &app->frmMain(); }, [] { return nullptr; }},
      {"FrmSysAbout",
       [&] {
         app->frmMain().Command4->click();
         return &app->frmSysAbout();
       },
       [&] { return &app->frmMain(); }},
      {"FrmSetPassword",
       [&] {
         PressWizardOn(kWired);
         return &wizard->frmSetPassword();
       },
       [&] { return &app->frmMain(); }},
      {"FrmSetIPAddress", [&] { return &AddressPage(kWired); },
       [&] { return &wizard->frmSetPassword(); }},
      {"FrmsetLanEnd",
       [&] {
         AddressPage(kWired).CmdNext->click();
         return &wizard->frmsetLanEnd();
       },
       [&] { return &wizard->frmSetIPAddress(); }},
      {"FrmWireless",
       [&] {
         AddressPage(kWireless).CmdNext->click();
         return &wizard->frmWireless();
       },
       [&] { return &wizard->frmSetIPAddress(); }},
      {"FrmSetupEnd",
       [&] {
         AddressPage(kWireless).CmdNext->click();
         wizard->frmWireless().CmdNext->click();
         return &wizard->frmSetupEnd();
       },
       [&] { return &wizard->frmWireless(); }},
      {"FrmMessage",
       [&] {
         PressWizardOn(kSilent);
         return &repair->frmMessage();
       },
       [&] { return &app->frmMain(); }},
      {"FrmChackPassWord",
       [&] {
         PressWizardOn(kSilent);
         repair->frmMessage().CmdYes->click();
         return &repair->frmChackPassWord();
       },
       [&] { return &app->frmMain(); }},
      {"FrmChangeIPAddress", [&] { return &ChangeDialog(); }, [&] { return &app->frmMain(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    QWidget* window = c.reach();
    Settle();
    ASSERT_TRUE(window->isVisible());
    services.ended = false;
    window->close();
    Settle();
    QWidget* expected = c.expected();
    if (expected == nullptr) {
      EXPECT_TRUE(services.ended);
    } else {
      EXPECT_FALSE(services.ended);
      EXPECT_EQ(Visible(), std::vector<QWidget*>{expected});
    }
    // Back to the list alone for the next case.
    wizard->Close();
    repair->Close();
    Settle();
    app->frmMain().Show();
  }
}

TEST_F(WindowManagerTest, AWindowAlreadyLeftIgnoresACloseRequest) {
  auto& address = AddressPage(kWired);
  auto& account = wizard->frmSetPassword();
  account.close(); // hidden: a request that arrived late
  EXPECT_TRUE(address.isVisible());
  EXPECT_TRUE(wizard->frmSetPassword.Loaded());
}

TEST_F(WindowManagerTest, NoRoadStartsOnAnotherCameraWhileTheRepairIsOpen) {
  auto& change = ChangeDialog();
  EXPECT_EQ(change.Text1->text(), "192.168.0.33");
  camTemp.TargetMac(u"0.13.136.1.2.5");
  camTemp.calls.clear();
  PressWizardOn(kWired);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(services.messages[0].text.startsWith("The setup of another camera is still open."));
  EXPECT_EQ(app->frmMain().SelectedRow(), kSilent) << "the list shows the road's camera";
  EXPECT_TRUE(camTemp.calls.empty());
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_TRUE(change.isVisible());

  change.CmdOk->click();
  Settle();
  const auto written =
      std::find(camTemp.calls.begin(), camTemp.calls.end(), "TargetMac=0.13.136.1.2.5");
  ASSERT_NE(written, camTemp.calls.end());
  EXPECT_EQ(*(written + 1), "SetNetwork=192.168.0.33,255.255.0.0,192.168.0.1");
  EXPECT_FALSE(repair->IsOpen());
  EXPECT_FALSE(wizard->IsOpen());
}

TEST_F(WindowManagerTest, WizardOnTheRepairedCameraBringsItsRepairForward) {
  PressWizardOn(kSilent);
  repair->frmMessage().CmdYes->click();
  Settle();
  PressWizardOn(kSilent);
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(repair->frmChackPassWord().isVisible());
  EXPECT_FALSE(repair->frmMessage.Loaded());
  // It answers now: the wizard replaces its repair.
  camTemp.strParams[u"SysAdminID"] = u"admin";
  app->frmMain().SelectRow(kSilent);
  camTemp.connectResult = 1;
  app->frmMain().Command1->click();
  Settle();
  EXPECT_FALSE(repair->IsOpen());
  EXPECT_TRUE(wizard->frmSetPassword().isVisible());
}

// A press that the user made while the camera was asked lands on the
// window that stands there now: the next page's Next.
TEST_F(WindowManagerTest, InputThatArrivesDuringABlockingCallIsDropped) {
  const struct {
    const char* what;
    std::function<void(QWidget*)> post;
  } cases[] = {
      {"a click",
       [](QWidget* button) {
         const QPointF inside(5, 5);
         for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
           QCoreApplication::postEvent(
               button,
               new QMouseEvent(type, inside, button->mapToGlobal(inside), Qt::LeftButton,
                               type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                               Qt::NoModifier));
         }
       }},
      {"Enter",
       [](QWidget* button) {
         QCoreApplication::postEvent(
             button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PressWizardOn(kWireless);
    auto& account = wizard->frmSetPassword();
    account.TxtOldSysAdminID->setText("admin");
    // The next page stands loaded where the first one is.
    QPushButton* nextPagesNext = wizard->frmSetIPAddress().CmdNext;
    camTemp.duringCall = [&] {
      if (camTemp.calls.back().rfind("Login=", 0) == 0) {
        c.post(nextPagesNext);
      }
    };
    account.CmdNext->click();
    camTemp.duringCall = nullptr;
    QCoreApplication::processEvents();
    EXPECT_TRUE(wizard->frmSetIPAddress().isVisible());
    EXPECT_FALSE(wizard->frmWireless.Loaded());
    wizard->frmSetIPAddress().CmdBack->click();
    account.CmdBack->click();
    Settle();
  }
}

TEST_F(WindowManagerTest, EnterPressesTheFocusedButtonButNotFromATextBox) {
  PressWizardOn(kSilent);
  repair->frmMessage().CmdYes->click();
  auto& login = repair->frmChackPassWord();
  camTemp.calls.clear();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(login.Text1, &enter);
  EXPECT_TRUE(camTemp.calls.empty());
  QCoreApplication::sendEvent(login.CmdYes, &enter);
  EXPECT_EQ(camTemp.calls.front(), "LoginState");
}

TEST_F(WindowManagerTest, EscapeInADialogIsItsCancelOrNo) {
  PressWizardOn(kSilent);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(repair->frmMessage().CmdYes, &escape);
  Settle();
  EXPECT_FALSE(repair->IsOpen());
  PressWizardOn(kSilent);
  repair->frmMessage().CmdYes->click();
  QCoreApplication::sendEvent(repair->frmChackPassWord().Text1, &escape);
  Settle();
  EXPECT_FALSE(repair->IsOpen());
  EXPECT_TRUE(app->frmMain().isVisible());
}

} // namespace
