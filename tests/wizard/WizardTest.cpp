// The wizard's pages, offscreen, with a recording device agent and recorded
// services: checks, focus, page flow, summaries and the apply step.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolTip>

#include <map>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmMain.h"
#include "platform/ElidedLabel.h"
#include "platform/Skin.h"
#include "support/WindowFixture.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmSetupEnd.h"
#include "wizard/FrmWireless.h"
#include "wizard/FrmsetLanEnd.h"

namespace {

using namespace qzr::wizard;
using std::chrono::milliseconds;

// DeviceType value the fixture gives the camera; with it, Next on the address page leads to the
// wireless page, while 0 leads straight to the wired summary (see TheDeviceTypeChoosesTheNextPage
// and AWiredCameraGoesStraightToItsSummary).
constexpr int32_t kWirelessModel = 0x20000000;
// Exact Base colour a disabled field must carry. IsGreyAndDisabled compares it with ==, so any
// other shade fails. It is also the background the disabled text's contrast is measured against.
const QColor kGrey(192, 192, 192);

// Copies the recorded calls from index first to the end. Tests note calls.size() just before an
// action, so the result holds only that action's calls: 10 calls before Restart and 19 after give
// the last 9. first must not exceed calls.size().
std::vector<std::string> From(const std::vector<std::string>& calls, size_t first) {
  return {calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end()};
}

// Counts whole-string matches only. "Login=admin,admin" is not counted by "Login=admin,guess", and
// a prefix such as "Login" matches nothing.
size_t Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// The widgets that take the focus, in the order of the tab chain, disabled
// ones included.
std::vector<QWidget*> TabOrder(QWidget* first, size_t count) {
  // The first widget is listed whatever its own focus policy, so the caller must start from a
  // widget that takes the focus.
  std::vector<QWidget*> order{first};
  // Stops at count entries, or when the chain comes back round to first. A chain holding fewer
  // widgets yields a shorter list, and the comparison in the test then fails on its size.
  for (QWidget* next = first->nextInFocusChain(); order.size() < count && next != first;
       next = next->nextInFocusChain()) {
    // A widget with a focus proxy hands its focus to that proxy, so only the proxy is listed.
    // Enabled state is not checked here, unlike Tab.
    if (next->focusPolicy() != Qt::NoFocus && next->focusProxy() == nullptr) {
      order.push_back(next);
    }
  }
  return order;
}

// The widgets Tab gives the focus to, from first on, as the keyboard walks
// the page.
std::vector<QWidget*> TabStops(QWidget* first, size_t count) {
  // Tab is sent to the widget that holds the focus in the top-level page, so first must sit inside
  // that page.
  QWidget* page = first->window();
  // Activating the window and letting the event queue run before setFocus lets the key events
  // below reach an active window.
  page->activateWindow();
  QCoreApplication::processEvents();
  first->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> order{first};
  // Makes exactly count - 1 Tab presses with no wrap check. If the page has fewer stops than
  // count, widgets repeat in the list instead of it ending early.
  while (order.size() < count) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The event is delivered synchronously, and Qt's own focus handling moves on to the next stop.
    // Disabled widgets are passed over, which TabOrder does not do.
    QApplication::sendEvent(page->focusWidget(), &tab);
    order.push_back(page->focusWidget());
  }
  return order;
}

// Whether the text painted on page lies inside it on lines that fit its
// place, clear of every control shown and of every other painted text.
::testing::AssertionResult StandsClear(const qzr::platform::SkinnedForm& page,
                                       const QString& text) {
  // An empty place means the page did not paint the text. A place that reaches past the page's
  // rect fails as well.
  const QRect place = page.PaintedTextPlace(text);
  if (place.isEmpty() || !page.rect().contains(place)) {
    return ::testing::AssertionFailure() << "not painted within the page";
  }
  // Wraps text into the width of place to find the height its lines need. Only that height is
  // compared: a 40 px place holding three 16 px lines fails with "48 px of lines in 40".
  const QRect lines =
      page.fontMetrics().boundingRect(place, Qt::AlignLeft | Qt::TextWordWrap, text);
  if (lines.height() > place.height()) {
    return ::testing::AssertionFailure() << lines.height() << " px of lines in " << place.height();
  }
  // Only direct children that are visible count. A control hidden on the page, such as the channel
  // list for an ONVIF camera, may lie under the text.
  for (const QWidget* control : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isVisible() && control->geometry().intersects(place)) {
      return ::testing::AssertionFailure() << "under " << control->metaObject()->className();
    }
  }
  // Each other painted string's place is tested. Strings equal to text are skipped by comparison,
  // so two equal texts are never checked against each other.
  for (const QString& other : page.PaintedTexts()) {
    if (other != text && page.PaintedTextPlace(other).intersects(place)) {
      return ::testing::AssertionFailure() << "touching \"" << other.toStdString() << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

// Grey and disabled, with its kept text still readable (WCAG AA).
bool IsGreyAndDisabled(const QLineEdit* field) {
  // All three must hold: the field is disabled, its Base is exactly kGrey, and its disabled text
  // colour reaches the 4.5 ratio against that grey.
  const QPalette& palette = field->palette();
  return !field->isEnabled() && palette.color(QPalette::Base) == kGrey &&
         qzr::platform::ContrastRatio(palette.color(QPalette::Disabled, QPalette::Text), kGrey) >=
             4.5;
}

// A check box or option button: its mark stands out in its box, and it shows
// a focus mark of its own.
bool MarkAndFocusShow(const QAbstractButton* control) {
  // The mark is judged by the active Text colour against Base at a 3.0 ratio. The focus mark
  // counts only if the control's own style sheet names ":focus"; a rule in the page's sheet is not
  // seen.
  const QPalette& palette = control->palette();
  return qzr::platform::ContrastRatio(palette.color(QPalette::Text),
                                      palette.color(QPalette::Base)) >= 3.0 &&
         control->styleSheet().contains(":focus");
}

bool HasFocusAllSelected(const QWidget* page, QLineEdit* field) {
  // An empty field counts as all selected, since its empty selected text equals its empty text.
  return page->focusWidget() == field && field->selectedText() == field->text();
}

// Each test starts with one camera in the search list and a camera agent describing a wireless
// model whose account ID is "admin". Tests change camTemp before the step that reads it, so these
// values are only defaults.
class WizardTest : public WindowFixture {
protected:
  WizardTest() {
    // Identifier, IP address, subnet mask and gateway, in the order the address page shows them
    // back.
    cam.cameras = {{u"0.13.136.1.2.3", u"192.168.0.31", u"255.255.255.0", u"192.168.0.1"}};
    camTemp.strParams = {{u"SysAdminID", u"admin"},
                         {u"WlanESSID", u"Office"},
                         {u"WlanWEPKey", u"ab_12"},
                         {u"WlanWEPKeyHEX", u"0123456789"}};
    // The tests show what these lead to: WlanMode 1 checks optConnectionMode[1], WlanChannel 6
    // selects list entry 5, and WlanWEPFlag 0x0001 checks optWEPKeyFormat[0] with a limit of 13.
    camTemp.intParams = {{u"DeviceType", kWirelessModel},
                         {u"WlanMode", 1},
                         {u"WlanChannel", 6},
                         {u"WlanWEPFlag", 0x0001}};
    Start();
  }

  FrmSetPassword& OpenWizard() {
    // Tests in which the wizard must stay closed click Command1_Click directly and check IsOpen(),
    // instead of asking for the account page through this helper.
    app->frmMain().Command1_Click();
    return wizard->frmSetPassword();
  }

  // The current account typed correctly, then Next.
  FrmSetIPAddress& PassAccountPage() {
    FrmSetPassword& page = OpenWizard();
    // "admin" matches the fixture's SysAdminID, so the ID check passes, and the login then decides
    // on the password.
    page.TxtOldSysAdminID->setText("admin");
    page.TxtOldPassword->setText("admin");
    page.CmdNext->click();
    return wizard->frmSetIPAddress();
  }

  // The current account typed correctly with a new password, then Next.
  FrmSetIPAddress& PassAccountPageWithNewPassword() {
    FrmSetPassword& page = OpenWizard();
    page.TxtOldSysAdminID->setText("admin");
    page.TxtOldPassword->setText("admin");
    // Check1 enables the new password pair. "Pass_123" has 8 characters, the fields' maxLength, so
    // it is not cut short and the summary shows 8 stars.
    page.Check1->click();
    page.TxtNewPassword->setText("Pass_123");
    page.TxtReconfirm->setText("Pass_123");
    page.CmdNext->click();
    return wizard->frmSetIPAddress();
  }

  FrmWireless& ReachWireless() {
    // Reaches the wireless page only while DeviceType is still kWirelessModel; with 0 the same
    // click opens the wired summary.
    PassAccountPage().CmdNext->click();
    return wizard->frmWireless();
  }

  FrmSetupEnd& ReachWirelessSummary() {
    // Leaves every value on the wireless page as the camera gave it.
    ReachWireless().CmdNext->click();
    return wizard->frmSetupEnd();
  }

  FrmsetLanEnd& ReachWiredSummary() {
    // Must be set before the account page is passed, since the address page's Next picks the road.
    camTemp.intParams[u"DeviceType"] = 0;
    PassAccountPage().CmdNext->click();
    return wizard->frmsetLanEnd();
  }

  // Records into unloaded the names of the windows in the order they are
  // destroyed.
  void RecordUnloads() {
    // Must be called after the pages exist and before the action that removes them. The vector
    // then gives the order of destruction.
    const auto watch = [this](QObject* window, std::string name) {
      // Through recorder: the connections end with the test, before the
      // fixture destroys the windows that are left.
      QObject::connect(window, &QObject::destroyed, &recorder,
                       [this, name = std::move(name)] { unloaded.push_back(name); });
    };
    // The main window and the first two pages are watched in every case. The later pages are
    // watched only when Loaded() reports them, so the list names only pages that existed.
    watch(&app->frmMain(), "FrmMain");
    watch(&wizard->frmSetPassword(), "FrmSetPassword");
    watch(&wizard->frmSetIPAddress(), "FrmSetIPAddress");
    if (wizard->frmWireless.Loaded()) {
      watch(&wizard->frmWireless(), "FrmWireless");
    }
    if (wizard->frmSetupEnd.Loaded()) {
      watch(&wizard->frmSetupEnd(), "FrmSetupEnd");
    }
    if (wizard->frmsetLanEnd.Loaded()) {
      watch(&wizard->frmsetLanEnd(), "FrmsetLanEnd");
    }
  }

  // Names of destroyed windows, in destruction order. Tests compare the whole vector, so both
  // extra and missing names fail.
  std::vector<std::string> unloaded;
  // Declared after unloaded, so it is destroyed first. Its destruction cuts the lambdas before the
  // vector they push to goes away.
  QObject recorder;
};

// The administrator page -----------------------------------------------------

TEST_F(WizardTest, TheWizardButtonOpensTheAccountPage) {
  FrmSetPassword& page = OpenWizard();
  EXPECT_TRUE(page.isVisible());
  EXPECT_FALSE(app->frmMain().isVisible());
  EXPECT_EQ(page.windowTitle(), "QZR-5500 Series Camera Setup Wizard");
  // The shown page carries the drag window procedure, so it can be moved by its body;
  // PagesAreDraggableWhileShownAndLetGoWhenLeft checks that it is handed on.
  EXPECT_EQ(qzr::platform::GetWindowProc(&page), &qzr::app::DragWindowProc);
  // Loading connects once more and reads the ID; the camera's password is
  // never asked for.
  EXPECT_EQ(Count(camTemp.calls, "Connect"), 2u);
  EXPECT_EQ(Count(camTemp.calls, "GetStrParam=SysAdminID"), 2u); // load and activate
  EXPECT_EQ(Count(camTemp.calls, "GetStrParam=SysAdminPassword"), 0u);

  // IDs take 12 characters. ACameraIdLongerThanTwelveCharactersIsComparedByItsStart covers a
  // camera ID longer than the field.
  EXPECT_EQ(page.TxtOldSysAdminID->maxLength(), 12);
  EXPECT_EQ(page.TxtNewUserName->maxLength(), 12);
  EXPECT_EQ(page.TxtUserNameReconfirm->maxLength(), 12);
  for (QLineEdit* password : {page.TxtOldPassword, page.TxtNewPassword, page.TxtReconfirm}) {
    EXPECT_EQ(password->maxLength(), 8);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  }
  EXPECT_FALSE(page.Check1->isChecked());
  EXPECT_FALSE(page.Check2->isChecked());
  for (QLineEdit* field :
       {page.TxtNewUserName, page.TxtUserNameReconfirm, page.TxtNewPassword, page.TxtReconfirm}) {
    // The new ID and new password pairs start disabled, since both check boxes start cleared.
    EXPECT_TRUE(IsGreyAndDisabled(field));
  }
  // The chain is checked as focus order, disabled fields included, from the current ID through the
  // buttons to the two check boxes and their pairs: 11 widgets in all.
  EXPECT_EQ(
      TabOrder(page.TxtOldSysAdminID, 11),
      (std::vector<QWidget*>{page.TxtOldSysAdminID, page.TxtOldPassword, page.CmdBack, page.CmdNext,
                             page.CmdExit, page.Check2, page.Check1, page.TxtNewUserName,
                             page.TxtUserNameReconfirm, page.TxtNewPassword, page.TxtReconfirm}));
}

TEST_F(WizardTest, ACameraThatTakesTheConnectionButDoesNotAnswerOpensNothing) {
  // Each further request would wait out the agent's time limit: the first
  // page is not opened on it.
  camTemp.outcomes = {{"GetIntParam=DeviceType", qzr::device::CallOutcome::NoAnswer}};
  app->frmMain().Command1_Click();
  // The last recorded call is the unanswered read, so nothing more is asked of the camera after
  // it.
  EXPECT_EQ(camTemp.calls.back(), "GetIntParam=DeviceType");
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(services.messages[0].text.startsWith("The camera did not answer."));
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_FALSE(repair->IsOpen());
  EXPECT_TRUE(app->frmMain().isVisible());
  // The last pointer shape recorded is the default one, so a changed pointer is not left behind
  // after the failure.
  EXPECT_EQ(services.pointer.back(), "default");
}

TEST_F(WizardTest, AnOnvifCameraThatCannotBeReachedOpensNoRoadAndSaysWhy) {
  using qzr::device::CallOutcome;
  // ONVIF has no road by MAC: outside this computer's networks, silent, or
  // refusing, the camera is only explained, and the list stays.
  camTemp.refusedName = "certificate";
  // One row per way an ONVIF camera can be out of reach, with the start of the message it must
  // give.
  const struct {
    bool outside;
    CallOutcome connect;
    const char* told;
  } cases[] = {
      {true, CallOutcome::Answered,
       "The camera at 192.168.0.31 is outside this computer's networks."},
      {false, CallOutcome::NoAnswer, "The camera did not answer."},
      {false, CallOutcome::Refused,
       "The camera refused the connection. The camera refused the value of certificate."},
  };
  cam.cameras[0].protocol = qzr::device::DeviceProtocol::Onvif;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    // For the outside case the camera's own address is given as the one on another network; the
    // other cases use an empty value.
    cam.otherNetworkIp = c.outside ? u"192.168.0.31" : u"";
    // connectResult and the recorded lists are reset on every pass, so each case counts only its
    // own calls and message.
    camTemp.connectResult = 0;
    camTemp.outcomes = {{"Connect", c.connect}};
    services.messages.clear();
    camTemp.calls.clear();
    app->frmMain().Command1_Click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.messages[0].text.startsWith(c.told))
        << services.messages[0].text.toStdString();
    EXPECT_EQ(services.messages[0].title, "QZR-5500");
    // A camera outside this computer's networks is not connected to at all; the other two cases
    // make exactly one attempt.
    EXPECT_EQ(Count(camTemp.calls, "Connect"), c.outside ? 0u : 1u);
    EXPECT_FALSE(wizard->IsOpen());
    EXPECT_FALSE(repair->IsOpen());
    // No repair message window is loaded, since an ONVIF camera has no road by MAC.
    EXPECT_FALSE(repair->frmMessage.Loaded());
    EXPECT_TRUE(app->frmMain().isVisible());
    EXPECT_EQ(services.pointer.back(), "default");
  }
}

TEST_F(WizardTest, CheckBoxesEnableTheirPairAndKeepTheText) {
  FrmSetPassword& page = OpenWizard();
  // The first click checks Check2 and enables only the new ID pair; the password pair stays grey.
  page.Check2->click();
  EXPECT_TRUE(page.TxtNewUserName->isEnabled());
  EXPECT_NE(page.TxtNewUserName->palette().color(QPalette::Base), kGrey);
  EXPECT_TRUE(IsGreyAndDisabled(page.TxtNewPassword));
  page.TxtNewUserName->setText("operator");
  // The second click clears Check2. The pair is disabled again but keeps "operator", so a renewed
  // check shows what was typed.
  page.Check2->click();
  EXPECT_TRUE(IsGreyAndDisabled(page.TxtNewUserName));
  EXPECT_TRUE(IsGreyAndDisabled(page.TxtUserNameReconfirm));
  EXPECT_EQ(page.TxtNewUserName->text(), "operator");
  page.Check1->click();
  EXPECT_TRUE(page.TxtNewPassword->isEnabled());
  EXPECT_TRUE(page.TxtReconfirm->isEnabled());
}

TEST_F(WizardTest, AWrongCurrentIdIsRefusedBeforeTheCameraIsAsked) {
  FrmSetPassword& page = OpenWizard();
  // "Admin" differs from the camera's "admin" only in case, and it is refused, so the comparison
  // is case-sensitive.
  page.TxtOldSysAdminID->setText("Admin");
  page.TxtOldPassword->setText("admin");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].title, "QZR-5500");
  EXPECT_EQ(services.messages[0].text, "Old AdminID Error . Please Re-Enter The Correct AdminID");
  EXPECT_EQ(services.messages[0].icon, qzr::platform::MessageIcon::Critical);
  EXPECT_TRUE(HasFocusAllSelected(&page, page.TxtOldSysAdminID));
  EXPECT_EQ(page.TxtOldSysAdminID->text(), "Admin");
  // No login with the wrong ID is recorded: the typed ID is held against the camera's SysAdminID
  // before any login is sent.
  EXPECT_EQ(Count(camTemp.calls, "Login=Admin,admin"), 0u);
  EXPECT_FALSE(wizard->frmSetIPAddress.Loaded());
}

TEST_F(WizardTest, TheCurrentPasswordIsProvedByALoginOnEveryNext) {
  // With loginResult 2 the page reports a wrong password; with 3, set below, it passes.
  camTemp.loginResult = 2;
  FrmSetPassword& page = OpenWizard();
  page.TxtOldSysAdminID->setText("admin");
  page.TxtOldPassword->setText("guess");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Old Password Error . Please Re-Enter The Correct Password");
  EXPECT_TRUE(HasFocusAllSelected(&page, page.TxtOldPassword));
  EXPECT_EQ(Count(camTemp.calls, "Login=admin,guess"), 1u);

  camTemp.loginResult = 3;
  page.TxtOldPassword->setText("admin");
  page.CmdNext->click();
  EXPECT_EQ(Count(camTemp.calls, "Login=admin,admin"), 1u);
  // Still one message: the second login brought none.
  EXPECT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(wizard->frmSetIPAddress().isVisible());
  EXPECT_FALSE(page.isVisible());
  // The account page is hidden but stays loaded, so Back can show it again with its fields filled.
  EXPECT_TRUE(wizard->frmSetPassword.Loaded());

  // Back and Next again: a new login.
  wizard->frmSetIPAddress().CmdBack->click();
  // Each Next logs in anew instead of trusting the earlier login: the count goes from 1 to 2.
  page.CmdNext->click();
  EXPECT_EQ(Count(camTemp.calls, "Login=admin,admin"), 2u);
}

TEST_F(WizardTest, ACameraThatNamesItsAdministratorOnlyAfterALoginHasTheIdProvedByIt) {
  // The camera will not name its administrator before a login, so the typed ID cannot be compared,
  // and the login alone proves both values.
  camTemp.outcomes["GetStrParam=SysAdminID"] = qzr::device::CallOutcome::NotLoggedIn;
  FrmSetPassword& page = OpenWizard();
  page.TxtOldSysAdminID->setText("boss");
  page.TxtOldPassword->setText("s3cret");
  page.CmdNext->click();
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(Count(camTemp.calls, "Login=boss,s3cret"), 1u);
  EXPECT_TRUE(wizard->frmSetIPAddress().isVisible());
}

TEST_F(WizardTest, ACameraIdLongerThanTwelveCharactersIsComparedByItsStart) {
  // The camera's ID has 13 characters, one more than the field takes. "administrato" is its first
  // 12, and it is accepted.
  camTemp.strParams[u"SysAdminID"] = u"administrator";
  FrmSetPassword& page = OpenWizard();
  page.TxtOldSysAdminID->setText("administrato");
  page.TxtOldPassword->setText("admin");
  page.CmdNext->click();
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(wizard->frmSetIPAddress().isVisible());
}

TEST_F(WizardTest, ARefusedNewValueEmptiesItsPairAndSelectsTheField) {
  FrmSetPassword& page = OpenWizard();
  page.TxtOldSysAdminID->setText("admin");
  page.TxtOldPassword->setText("admin");
  page.Check2->click();
  page.Check1->click();
  // "new-id" is refused even though both fields match, while "new_id" below passes, so the refusal
  // concerns the ID's characters.
  page.TxtNewUserName->setText("new-id");
  page.TxtUserNameReconfirm->setText("new-id");
  page.TxtNewPassword->setText("pw");
  // The password pair differs too, but only the ID pair is reported first, so the pairs are
  // checked ID before password.
  page.TxtReconfirm->setText("wp");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "New ID and Reconfirm String Is Error");
  // Only the refused pair is emptied. The password pair keeps "pw" until it is checked on the next
  // click.
  EXPECT_EQ(page.TxtNewUserName->text(), "");
  EXPECT_EQ(page.TxtUserNameReconfirm->text(), "");
  EXPECT_EQ(page.TxtNewPassword->text(), "pw");
  EXPECT_EQ(page.focusWidget(), page.TxtNewUserName);

  page.TxtNewUserName->setText("new_id");
  page.TxtUserNameReconfirm->setText("new_id");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_EQ(services.messages[1].text, "New Password and Reconfirm Is Error");
  EXPECT_EQ(page.TxtNewPassword->text(), "");
  EXPECT_EQ(page.TxtReconfirm->text(), "");
  EXPECT_EQ(page.TxtNewUserName->text(), "new_id");
  EXPECT_EQ(page.focusWidget(), page.TxtNewPassword);
}

TEST_F(WizardTest, BackAbandonsTheWizardAndShowsTheListWithoutASearch) {
  // Going forward to the wireless page and back twice leaves that page loaded, so its unload is
  // seen too.
  ReachWireless().CmdBack->click();
  wizard->frmSetIPAddress().CmdBack->click();
  RecordUnloads();
  // Searches are counted before Back, so the expectation below proves that leaving the wizard
  // starts no new search.
  const size_t searches = Count(cam.calls, "Search");
  wizard->frmSetPassword().CmdBack->click();
  Settle();
  // Pages are destroyed address first, then account, then wireless.
  EXPECT_EQ(unloaded,
            (std::vector<std::string>{"FrmSetIPAddress", "FrmSetPassword", "FrmWireless"}));
  EXPECT_TRUE(app->frmMain().isVisible());
  EXPECT_EQ(Count(cam.calls, "Search"), searches);
}

TEST_F(WizardTest, ExitEndsTheProgramFromEveryInputPage) {
  FrmSetPassword& account = OpenWizard();
  account.CmdExit->click();
  // Exit ends the program and also takes the drag procedure off the page.
  EXPECT_TRUE(services.ended);
  EXPECT_NE(qzr::platform::GetWindowProc(&account), &qzr::app::DragWindowProc);
  // The flag is reset before each Exit, so every page's Exit is seen on its own.
  services.ended = false;
  FrmWireless& wireless = ReachWireless();
  // Clicks the address page's Exit while the wireless page is the one shown.
  wizard->frmSetIPAddress().CmdExit->click();
  EXPECT_TRUE(services.ended);
  services.ended = false;
  wireless.ComExit->click();
  EXPECT_TRUE(services.ended);
}

// The IP settings page ---------------------------------------------------------

TEST_F(WizardTest, TheAddressPageShowsTheSearchedValuesAndKeepsEdits) {
  FrmSetIPAddress& page = PassAccountPage();
  EXPECT_EQ(page.TxtIPAddress->text(), "192.168.0.31");
  EXPECT_EQ(page.TxtSubnetMask->text(), "255.255.255.0");
  EXPECT_EQ(page.TxtGateway->text(), "192.168.0.1");
  // The chain wraps: from the mask through the three buttons to the gateway and then the IP
  // address.
  EXPECT_EQ(TabOrder(page.TxtSubnetMask, 6),
            (std::vector<QWidget*>{page.TxtSubnetMask, page.CmdBack, page.CmdNext, page.CmdExit,
                                   page.TxtGateway, page.TxtIPAddress}));
  page.TxtIPAddress->setText("10.0.0.7");
  // An empty gateway is kept as typed; the wired apply test shows it written empty.
  page.TxtGateway->setText("");
  page.CmdBack->click();
  EXPECT_TRUE(wizard->frmSetPassword().isVisible());
  // The account page still holds its ID and password, so its Next passes again and shows the same
  // address page with the edits.
  wizard->frmSetPassword().CmdNext->click();
  EXPECT_EQ(page.TxtIPAddress->text(), "10.0.0.7");
  EXPECT_EQ(page.TxtGateway->text(), "");
}

TEST_F(WizardTest, ARefusedAddressKeepsItsTextAndIsSelected) {
  FrmSetIPAddress& page = PassAccountPage();
  page.TxtSubnetMask->setText("0.0.0.0");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "SubnetMask Is Error");
  EXPECT_TRUE(HasFocusAllSelected(&page, page.TxtSubnetMask));
  page.TxtSubnetMask->setText("255.255.255.0");
  // An octet of 300 exceeds 255 and is refused, while the mask, now valid, passes.
  page.TxtIPAddress->setText("192.168.0.300");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_EQ(services.messages[1].text, "IPAddress Is Error");
  EXPECT_TRUE(HasFocusAllSelected(&page, page.TxtIPAddress));
  EXPECT_EQ(page.TxtIPAddress->text(), "192.168.0.300");
  EXPECT_TRUE(page.isVisible());
}

TEST_F(WizardTest, AnAddressAnotherCameraAnswersAtIsRefusedBeforeAnythingIsWritten) {
  // The fresh search finds this camera and another one at .40.
  camTemp.cameras = {{u"0.13.136.1.2.3", u"192.168.0.31"}, {u"2.81.90.0.0.9", u"192.168.0.40"}};
  // The address page checks the typed address against this fresh search, not the list the wizard
  // was opened from.
  FrmSetIPAddress& page = PassAccountPage();
  page.TxtIPAddress->setText("192.168.0.40");
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "The IP Address 192.168.0.40 is already used by the camera "
                                       "02 51 5A 00 00 09. Please choose another IP Address.");
  EXPECT_TRUE(HasFocusAllSelected(&page, page.TxtIPAddress));
  EXPECT_TRUE(page.isVisible());
  // Its own address, or a free one, passes.
  for (const char* address : {"192.168.0.31", "192.168.0.41"}) {
    page.TxtIPAddress->setText(address);
    page.CmdNext->click();
    EXPECT_EQ(services.messages.size(), 1u) << address;
    wizard->frmWireless().CmdBack->click();
  }
}

TEST_F(WizardTest, TheDeviceTypeChoosesTheNextPage) {
  ReachWireless();
  EXPECT_TRUE(wizard->frmWireless().isVisible());
  // The wired summary is never loaded on the wireless road.
  EXPECT_FALSE(wizard->frmsetLanEnd.Loaded());
  EXPECT_FALSE(wizard->frmSetIPAddress().isVisible());
}

TEST_F(WizardTest, AWiredCameraGoesStraightToItsSummary) {
  FrmsetLanEnd& summary = ReachWiredSummary();
  EXPECT_TRUE(summary.isVisible());
  EXPECT_FALSE(wizard->frmWireless.Loaded());
}

// The wireless page ------------------------------------------------------------

TEST_F(WizardTest, TheWirelessPageShowsTheCameraSettings) {
  FrmWireless& page = ReachWireless();
  // Entry 5 is channel 6, because the list holds channels 1 to 14 in order.
  EXPECT_TRUE(page.optConnectionMode[1]->isChecked());
  EXPECT_EQ(page.txtWlanESSID->text(), "Office");
  EXPECT_EQ(page.CboChannel->currentText(), "6");
  EXPECT_EQ(page.CboChannel->currentIndex(), 5) << "the list highlights the channel shown";
  EXPECT_TRUE(page.optWEPKeyFormat[0]->isChecked());
  // The format in optWEPKeyFormat[0] allows 13 characters; optWEPKeyFormat[1] allows 26, as
  // TheKeyFormatSetsTheLimitWithoutShorteningTheKey shows.
  EXPECT_EQ(page.NewKeyLimit(), 13);
  EXPECT_EQ(page.txtWlanWEPKey->text(), "ab_12");
  EXPECT_EQ(page.txtWlanWEPKey->echoMode(), QLineEdit::Password);
  // The camera's key is shown masked and is never editable; only the new key pair can be enabled,
  // through CheckEWK.
  EXPECT_TRUE(IsGreyAndDisabled(page.txtWlanWEPKey));
  EXPECT_TRUE(IsGreyAndDisabled(page.txtNewWlanWEPKey));
  EXPECT_TRUE(IsGreyAndDisabled(page.txtWlanWEPKeyConfirm));
  // One control of each kind is checked: a connection option, a key format option and the check
  // box.
  for (const QAbstractButton* control : {static_cast<QAbstractButton*>(page.optConnectionMode[0]),
                                         static_cast<QAbstractButton*>(page.optWEPKeyFormat[1]),
                                         static_cast<QAbstractButton*>(page.CheckEWK)}) {
    EXPECT_TRUE(MarkAndFocusShow(control)) << control->text().toStdString();
  }
  // Tab visits every option, as the arrows do.
  page.CheckEWK->click();
  EXPECT_EQ(TabStops(page.optConnectionMode[0], 13),
            (std::vector<QWidget*>{page.optConnectionMode[0], page.optConnectionMode[1],
                                   page.optConnectionMode[2], page.txtWlanESSID, page.CboChannel,
                                   page.optWEPKeyFormat[0], page.optWEPKeyFormat[1], page.CheckEWK,
                                   page.CmdBack, page.CmdNext, page.ComExit, page.txtNewWlanWEPKey,
                                   page.txtWlanWEPKeyConfirm}))
      << "the camera's key, always disabled, is passed over";
}

// ONVIF renames no account: said on the account page, and a camera of
// another make is no QZR-5500.
TEST_F(WizardTest, AnOnvifCameraKeepsItsIdAndIsNotCalledAQzrCamera) {
  cam.cameras[0].protocol = qzr::device::DeviceProtocol::Onvif;
  FrmSetPassword& account = OpenWizard();
  // The note about ONVIF IDs must be painted in full, clear of every control and other text.
  EXPECT_TRUE(StandsClear(account, "An ONVIF camera keeps the Admin ID it has."));
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  account.Check2->click();
  account.TxtNewUserName->setText("boss");
  account.TxtUserNameReconfirm->setText("boss");
  account.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text,
            "The administrator of an ONVIF camera keeps its ID (admin). Clear Change, or type "
            "that ID.");
  EXPECT_TRUE(account.isVisible());
  EXPECT_FALSE(wizard->frmSetIPAddress.Loaded());
  // The refused new ID is emptied, while the page stays on the account step.
  EXPECT_TRUE(account.TxtNewUserName->text().isEmpty());
  // Its own ID again is no new ID.
  account.TxtNewUserName->setText("admin");
  account.TxtUserNameReconfirm->setText("admin");
  account.CmdNext->click();
  EXPECT_TRUE(wizard->frmSetIPAddress().isVisible());

  const QString qzrCamera = "reboot the QZR-5500 Series Camera.";
  // Joins the painted texts that contain the closing sentence; an empty result would fail both
  // checks below.
  const auto closing = [](const qzr::platform::SkinnedForm& summary) {
    return summary.PaintedTexts().filter("The Setup Wizard has completed.").join("");
  };
  EXPECT_TRUE(closing(ReachWirelessSummary()).endsWith("reboot the camera."));
  EXPECT_FALSE(closing(wizard->frmSetupEnd()).contains(qzrCamera));
}

// A login the ONVIF agent refused to send (the camera offers less than it
// did) is told in the agent's words, not as a camera that did not answer.
TEST_F(WizardTest, AnOnvifLoginTheAgentRefusedIsToldInItsWords) {
  cam.cameras[0].protocol = qzr::device::DeviceProtocol::Onvif;
  camTemp.refusedName = "a weaker Digest";
  // The login is refused by the agent before it reaches the camera, so no login state is known.
  camTemp.loginResult = qzr::device::kLoginStateUnknown;
  camTemp.outcomes = {{"Login", qzr::device::CallOutcome::Refused}};
  FrmSetPassword& account = OpenWizard();
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  account.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  // The message is the agent's refusal with refusedName inserted, not the no-answer text.
  EXPECT_EQ(services.messages[0].text, "The camera refused the value of a weaker Digest.");
  EXPECT_FALSE(wizard->frmSetIPAddress.Loaded());
}

// An ONVIF camera with no user yet names an empty administrator: the new ID
// names its first one.
TEST_F(WizardTest, AnOnvifCameraWithNoUserYetTakesANewId) {
  cam.cameras[0].protocol = qzr::device::DeviceProtocol::Onvif;
  // With an empty administrator on the camera, neither current ID nor password is typed, and Next
  // still passes.
  camTemp.strParams[u"SysAdminID"] = u"";
  FrmSetPassword& account = OpenWizard();
  account.Check2->click();
  account.TxtNewUserName->setText("boss");
  account.TxtUserNameReconfirm->setText("boss");
  account.CmdNext->click();
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(wizard->frmSetIPAddress().isVisible());
}

TEST_F(WizardTest, AQzrCameraKeepsTheAccountPageAndSummaryAsDesigned) {
  FrmSetPassword& account = OpenWizard();
  // For the default protocol the ONVIF note is not painted at all.
  EXPECT_FALSE(account.PaintedTexts().contains("An ONVIF camera keeps the Admin ID it has."));
  EXPECT_TRUE(ReachWirelessSummary().PaintedTexts().contains(
      "The Setup Wizard has completed. Click on Back to modify your settings. Click Restart to "
      "save your current settings and reboot the QZR-5500 Series Camera."));
}

TEST_F(WizardTest, AWirelessOnvifCameraIsOfferedModeAndNameOnly) {
  cam.cameras[0].protocol = qzr::device::DeviceProtocol::Onvif;
  FrmWireless& page = ReachWireless();
  ASSERT_TRUE(page.isVisible());
  EXPECT_TRUE(page.optConnectionMode[1]->isChecked());
  EXPECT_EQ(page.txtWlanESSID->text(), "Office");
  // For an ONVIF camera the channel, key and key format controls are hidden, and the two reads
  // below prove the camera is never asked for them.
  for (QWidget* offered : std::initializer_list<QWidget*>{
           page.CboChannel, page.txtWlanWEPKey, page.optWEPKeyFormat[0], page.optWEPKeyFormat[1],
           page.CheckEWK, page.txtNewWlanWEPKey, page.txtWlanWEPKeyConfirm}) {
    EXPECT_TRUE(offered->isHidden()) << offered->metaObject()->className();
  }
  EXPECT_EQ(Count(camTemp.calls, "GetIntParam=WlanChannel"), 0u);
  EXPECT_EQ(Count(camTemp.calls, "GetIntParam=WlanWEPFlag"), 0u);

  page.txtWlanESSID->setText("Lab");
  page.CmdNext->click();
  FrmSetupEnd& summary = wizard->frmSetupEnd();
  ASSERT_TRUE(summary.isVisible());
  EXPECT_EQ(summary.LblSSID->text(), "Lab");
  // Values the wizard does not touch are shown as kept by the camera.
  EXPECT_EQ(summary.LblChannel->text(), "(kept by the camera)");
  EXPECT_EQ(summary.LblWebKey->text(), "(kept by the camera)");
  const size_t first = camTemp.calls.size();
  summary.CmdRestart->click();
  // Only mode and network name are written before the address; there is no channel write and no
  // key flag read, unlike the wireless apply for the default protocol.
  EXPECT_EQ(From(camTemp.calls, first),
            (std::vector<std::string>{
                "SetParam=WlanMode,int:1", "SetParam=WlanESSID,text:Lab",
                "SetParam=SysIPAssignment,int:1", "SetParam=SysIPAddress,text:192.168.0.31",
                "SetParam=SysSubnetMask,text:255.255.255.0",
                "SetParam=SysDefaultGateway,text:192.168.0.1", "Restart=1,0"}));
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(WizardTest, UnusualCameraSettingsAreShownAsTheyCome) {
  // Mode 3 matches no option. Channel 0 lies outside the list's 1 to 14. Flag 0x0100 selects the
  // second key format.
  camTemp.intParams[u"WlanMode"] = 3;
  camTemp.intParams[u"WlanChannel"] = 0;
  camTemp.intParams[u"WlanWEPFlag"] = 0x0100;
  camTemp.strParams[u"WlanESSID"] = u"";
  camTemp.strParams[u"WlanWEPKeyHEX"] = u"0123456789ab";
  FrmWireless& page = ReachWireless();
  for (const QRadioButton* option : page.optConnectionMode) {
    EXPECT_FALSE(option->isChecked());
  }
  // An empty network name is shown as "any"; AnEmptyNetworkNameKeptAsShownIsWrittenEmpty checks
  // that it is still written empty.
  EXPECT_EQ(page.txtWlanESSID->text(), "any");
  EXPECT_EQ(page.CboChannel->currentText(), "0");
  // Channel 0 is shown in the edit text without selecting any entry.
  EXPECT_EQ(page.CboChannel->currentIndex(), -1) << "no entry of the list is highlighted";
  EXPECT_TRUE(page.optWEPKeyFormat[1]->isChecked());
  EXPECT_EQ(page.NewKeyLimit(), 26);
  // The masked key shows as many x's as the limit allows, 26 here, and WlanWEPKey is not read for
  // it.
  EXPECT_EQ(page.txtWlanWEPKey->text(), QString(26, 'x'));
  EXPECT_EQ(Count(camTemp.calls, "GetStrParam=WlanWEPKey"), 0u);
}

// The channel list, when it opens, highlights the channel typed (as the
// checks read it), not the camera's; after Next and Back as well.
TEST_F(WizardTest, TheChannelListHighlightsTheTypedChannel) {
  camTemp.intParams[u"WlanChannel"] = 11;
  FrmWireless& page = ReachWireless();
  // Opens the popup to read the row the view marks, closes it again, and returns that row's text.
  const auto highlighted = [&page] {
    page.CboChannel->showPopup();
    const int row = page.CboChannel->view()->currentIndex().row();
    page.CboChannel->hidePopup();
    return page.CboChannel->itemText(row);
  };
  EXPECT_EQ(highlighted(), "11");
  // The trailing space is ignored for the highlight, as the channel checks ignore it, but the edit
  // text keeps it.
  page.CboChannel->setEditText("6 ");
  EXPECT_EQ(highlighted(), "6");
  EXPECT_EQ(page.CboChannel->currentText(), "6 ") << "the typed text stays as typed";
  // Next and Back must keep the typed channel's highlight.
  page.CmdNext->click();
  wizard->frmSetupEnd().CmdBack->click();
  EXPECT_EQ(highlighted(), "6");
  // Text that reads as no channel leaves the last highlight where it was.
  page.CboChannel->setEditText("eleven");
  EXPECT_EQ(highlighted(), "6") << "no channel typed: the highlight stays";
}

// With the list at the screen's bottom right corner, every page of the road
// opens within the screen.
TEST_F(WizardTest, EveryPageOpensWithinTheScreen) {
  // Available geometry leaves out the parts of the screen the desktop reserves.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  qzr::app::FrmMain& list = app->frmMain();
  // QRect::bottomRight() is the last pixel, so subtracting the size and adding 1 puts the window's
  // last pixel on it: right() 1919 and width 600 give x 1320.
  list.move(screen.bottomRight() - QPoint(list.width(), list.height()) + QPoint(1, 1));
  ASSERT_TRUE(screen.contains(list.frameGeometry()));
  FrmSetupEnd& summary = ReachWirelessSummary();
  // Back from the summary keeps all four pages of the wireless road loaded for the checks.
  summary.CmdBack->click();
  for (const QWidget* page :
       std::initializer_list<const QWidget*>{&wizard->frmSetPassword(), &wizard->frmSetIPAddress(),
                                             &wizard->frmWireless(), &summary}) {
    EXPECT_TRUE(screen.contains(page->frameGeometry()))
        << page->metaObject()->className() << " at " << page->y() << ", " << page->height()
        << " high";
  }
}

// Back, Next and Exit by their faces, each with its place on the page as
// "x,y wxh".
std::map<QString, std::string> NavigationPlaces(const QWidget& page) {
  // Keyed by face, so a second button with the same text replaces the first. findChildren also
  // searches nested widgets.
  std::map<QString, std::string> places;
  for (const QPushButton* button : page.findChildren<QPushButton*>()) {
    if (button->text() == "Back" || button->text() == "Next" || button->text() == "Exit") {
      const QRect place = button->geometry();
      // Formats the geometry as in "24,300 80x25", so the test's message shows both places when
      // they differ.
      places[button->text()] = QStringLiteral("%1,%2 %3x%4")
                                   .arg(place.x())
                                   .arg(place.y())
                                   .arg(place.width())
                                   .arg(place.height())
                                   .toStdString();
    }
  }
  return places;
}

// Back, Next and Exit stand at the same place on every page of both roads,
// wherever a page has them.
TEST_F(WizardTest, TheNavigationButtonsStandStillFromPageToPage) {
  const std::map<QString, std::string> first = NavigationPlaces(OpenWizard());
  // The account page must carry all three faces, so every face found on a later page has an entry
  // here.
  ASSERT_EQ(first.size(), 3u);
  // Back on the account page closes the wizard, so each road below opens afresh.
  wizard->frmSetPassword().CmdBack->click();
  for (const bool wireless : {true, false}) {
    SCOPED_TRACE(wireless ? "wireless" : "wired");
    camTemp.intParams[u"DeviceType"] = wireless ? kWirelessModel : 0;
    PassAccountPage().CmdNext->click();
    std::vector<const QWidget*> pages{&wizard->frmSetPassword(), &wizard->frmSetIPAddress()};
    if (wireless) {
      pages.push_back(&wizard->frmWireless());
      wizard->frmWireless().CmdNext->click();
      pages.push_back(&wizard->frmSetupEnd());
    } else {
      pages.push_back(&wizard->frmsetLanEnd());
    }
    for (const QWidget* page : pages) {
      // Only faces a page has are compared; a summary without Next is checked on Back and Exit
      // alone.
      for (const auto& [face, place] : NavigationPlaces(*page)) {
        EXPECT_EQ(place, first.at(face))
            << page->metaObject()->className() << " " << face.toStdString();
      }
    }
    (wireless ? wizard->frmSetupEnd().CmdBack : wizard->frmsetLanEnd().CmdBack)->click();
    if (wireless) {
      wizard->frmWireless().CmdBack->click();
    }
    wizard->frmSetIPAddress().CmdBack->click();
    wizard->frmSetPassword().CmdBack->click();
    Settle();
  }
}

// Every page names the camera the wizard was opened on, also when a page
// stays loaded into the next road on another camera.
TEST_F(WizardTest, EveryPageNamesItsCamera) {
  // Adds a second camera and searches, so the list holds rows 0 and 1.
  cam.cameras.push_back({u"0.13.136.1.2.4", u"192.168.0.32", u"255.255.255.0", u"192.168.0.1"});
  app->frmMain().Search();
  camTemp.intParams[u"DeviceType"] = 0;
  // Each row is paired with the identifier its pages must show.
  for (const auto& [row, mac] : {std::pair{0, "00 0D 88 01 02 03"}, {1, "00 0D 88 01 02 04"}}) {
    SCOPED_TRACE(mac);
    app->frmMain().SelectRow(row);
    PassAccountPage().CmdNext->click();
    for (const QWidget* page : std::initializer_list<const QWidget*>{
             &wizard->frmSetPassword(), &wizard->frmSetIPAddress(), &wizard->frmsetLanEnd()}) {
      EXPECT_TRUE(NamesTheCamera(*page, mac)) << page->metaObject()->className();
    }
    wizard->frmsetLanEnd().CmdBack->click();
    wizard->frmSetIPAddress().CmdBack->click();
    wizard->frmSetPassword().CmdBack->click();
    Settle();
  }
  // Row 1 stays selected, so the wireless road opens on the second camera.
  camTemp.intParams[u"DeviceType"] = kWirelessModel;
  EXPECT_TRUE(NamesTheCamera(ReachWirelessSummary(), "00 0D 88 01 02 04"));
  EXPECT_TRUE(NamesTheCamera(wizard->frmWireless(), "00 0D 88 01 02 04"));
}

// The wireless page keeps all it shows within the height of the other pages:
// every text clear of the controls, every option wide enough for its name.
TEST_F(WizardTest, TheWirelessPageFitsItsTextsAndOptions) {
  for (const auto protocol :
       {qzr::device::DeviceProtocol::Qzr, qzr::device::DeviceProtocol::Onvif}) {
    SCOPED_TRACE(protocol == qzr::device::DeviceProtocol::Qzr ? "QZR" : "ONVIF");
    cam.cameras[0].protocol = protocol;
    // Each pass opens a new road, because the end of the previous one leaves the wizard through
    // Back.
    FrmWireless& page = ReachWireless();
    ASSERT_TRUE(page.isVisible());
    // The wireless page must be exactly as large as the address page.
    EXPECT_EQ(page.size(), wizard->frmSetIPAddress().size());
    for (const QString& text : page.PaintedTexts()) {
      EXPECT_TRUE(StandsClear(page, text)) << text.toStdString();
    }
    for (const QRadioButton* option : page.findChildren<QRadioButton*>()) {
      // Each option's width must hold its size hint, so its name is not cut.
      EXPECT_LE(option->sizeHint().width(), option->width()) << option->text().toStdString();
    }
    page.CmdBack->click();
    wizard->frmSetIPAddress().CmdBack->click();
    wizard->frmSetPassword().CmdBack->click();
    Settle();
  }
}

// A value too long for the summary is cut with an ellipsis and shown whole
// in a tooltip.
TEST_F(WizardTest, ALongValueIsCutWithAnEllipsisAndShownWholeInATooltip) {
  // 499 characters pass, while 500 are refused, as ARefusedNetworkNameIsSelected shows.
  const QString name(499, 'n');
  FrmWireless& page = ReachWireless();
  page.txtWlanESSID->setText(name);
  page.CmdNext->click();
  FrmSetupEnd& summary = wizard->frmSetupEnd();
  // The summary's label must be an ElidedLabel; text() keeps the whole value while ShownText() is
  // the part painted.
  const auto* value = dynamic_cast<const qzr::platform::ElidedLabel*>(summary.LblSSID);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text(), name);
  // U+2026 is the horizontal ellipsis, and the cut text must fit the label's width.
  EXPECT_TRUE(value->ShownText().endsWith(QChar(0x2026)));
  EXPECT_LE(value->fontMetrics().horizontalAdvance(value->ShownText()), value->width());
  const QPoint over = value->geometry().center();
  // The help event is sent to the summary at the label's centre in page coordinates, with the
  // matching global point.
  QHelpEvent request(QEvent::ToolTip, over, summary.mapToGlobal(over));
  QApplication::sendEvent(&summary, &request);
  EXPECT_EQ(QToolTip::text(), name);
  // Hiding the tooltip keeps it from showing in later tests.
  QToolTip::hideText();
}

TEST_F(WizardTest, TheChannelListIsFilledOnce) {
  FrmWireless& page = ReachWireless();
  // Leaving and re-entering the page twice would add the entries again if the list were filled on
  // each showing.
  page.CmdBack->click();
  wizard->frmSetIPAddress().CmdNext->click();
  page.CmdNext->click();
  wizard->frmSetupEnd().CmdBack->click();
  QStringList entries;
  for (int i = 0; i < page.CboChannel->count(); ++i) {
    entries << page.CboChannel->itemText(i);
  }
  EXPECT_EQ(entries, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                                  "13", "14"}));
}

TEST_F(WizardTest, TheKeyFormatSetsTheLimitWithoutShorteningTheKey) {
  FrmWireless& page = ReachWireless();
  page.CheckEWK->click();
  EXPECT_TRUE(page.txtNewWlanWEPKey->isEnabled());
  EXPECT_TRUE(page.txtWlanWEPKeyConfirm->isEnabled());
  // The second format raises the limit to 26 characters.
  page.optWEPKeyFormat[1]->click();
  EXPECT_EQ(page.NewKeyLimit(), 26);
  const QString key(26, 'a');
  page.txtNewWlanWEPKey->setText(key);
  page.txtWlanWEPKeyConfirm->setText(key);
  // Going back to the first format lowers the limit to 13 but does not cut the 26-character key.
  page.optWEPKeyFormat[0]->click();
  EXPECT_EQ(page.NewKeyLimit(), 13);
  EXPECT_EQ(page.txtNewWlanWEPKey->text(), key);
  // No more typing beyond what is there.
  page.txtNewWlanWEPKey->end(false);
  // Typing at the end of an over-long key is refused, so it stays at 26 characters.
  page.txtNewWlanWEPKey->insert("b");
  EXPECT_EQ(page.txtNewWlanWEPKey->text(), key);

  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Invalid WEP Key.");
  // After the refusal the confirmation is emptied and the new key is selected for retyping.
  EXPECT_EQ(page.txtWlanWEPKeyConfirm->text(), "");
  EXPECT_TRUE(HasFocusAllSelected(&page, page.txtNewWlanWEPKey));
  EXPECT_TRUE(page.isVisible());
}

TEST_F(WizardTest, ARefusedNetworkNameIsSelected) {
  FrmWireless& page = ReachWireless();
  // 500 characters is one more than the summary test shows being accepted.
  page.txtWlanESSID->setText(QString(500, 'n'));
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "Invalid Network Name (ESS-ID).");
  EXPECT_TRUE(HasFocusAllSelected(&page, page.txtWlanESSID));
}

// The summaries and the apply step ---------------------------------------------

TEST_F(WizardTest, TheWirelessSummaryMasksSecretsAndFollowsChanges) {
  PassAccountPageWithNewPassword().CmdNext->click();
  wizard->frmWireless().CmdNext->click();
  FrmSetupEnd& summary = wizard->frmSetupEnd();
  EXPECT_EQ(summary.LblID->text(), "admin");
  // Eight stars, one for each character of "Pass_123".
  EXPECT_EQ(summary.LblPassWord->text(), "********");
  EXPECT_EQ(summary.LblIP->text(), "192.168.0.31");
  EXPECT_EQ(summary.LblSubnet->text(), "255.255.255.0");
  EXPECT_EQ(summary.LblSSID->text(), "Office");
  EXPECT_EQ(summary.LblChannel->text(), "6");
  // Five stars, one for each character of the camera's key "ab_12".
  EXPECT_EQ(summary.LblWebKey->text(), "*****");

  summary.CmdBack->click();
  FrmWireless& wireless = wizard->frmWireless();
  EXPECT_TRUE(wireless.isVisible());
  wireless.CboChannel->setEditText("11");
  wireless.CheckEWK->click();
  wireless.txtNewWlanWEPKey->setText("abcdefghij_12");
  wireless.txtWlanWEPKeyConfirm->setText("abcdefghij_12");
  wireless.CmdNext->click();
  EXPECT_EQ(summary.LblChannel->text(), "11");
  // The summary follows the new values: channel 11 and 13 stars for the 13-character key.
  EXPECT_EQ(summary.LblWebKey->text(), QString(13, '*'));
}

TEST_F(WizardTest, TheWirelessApplyWritesRestartsWaitsAndSearchesAgain) {
  FrmSetupEnd& summary = ReachWirelessSummary();
  RecordUnloads();
  const size_t first = camTemp.calls.size();
  summary.CmdRestart->click();
  // Wireless settings are written first, then the key flag is read, then the address settings, and
  // the restart comes last.
  EXPECT_EQ(
      From(camTemp.calls, first),
      (std::vector<std::string>{
          "SetParam=WlanMode,int:1", "SetParam=WlanESSID,text:Office", "SetParam=WlanChannel,int:6",
          "GetIntParam=WlanWEPFlag", "SetParam=SysIPAssignment,int:1",
          "SetParam=SysIPAddress,text:192.168.0.31", "SetParam=SysSubnetMask,text:255.255.255.0",
          "SetParam=SysDefaultGateway,text:192.168.0.1", "Restart=1,0"}));
  // The wireless road waits 20 seconds after the restart; the wired one waits 10.
  EXPECT_EQ(services.waits, std::vector<milliseconds>{milliseconds(20000)});
  Settle();
  // The main window is destroyed last, after the four pages.
  EXPECT_EQ(unloaded, (std::vector<std::string>{"FrmSetIPAddress", "FrmSetPassword", "FrmWireless",
                                                "FrmSetupEnd", "FrmMain"}));
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_TRUE(app->frmMain().isVisible());
  // Two searches in all: the one that filled the list and one after the restart.
  EXPECT_EQ(Count(cam.calls, "Search"), 2u);
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"192.168.0.31");
  EXPECT_EQ(services.pointer.back(), "default");
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(WizardTest, TheWiredApplyWritesTheAccountAndAddressAndWaitsTenSeconds) {
  camTemp.intParams[u"DeviceType"] = 0;
  FrmSetPassword& account = OpenWizard();
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  account.Check2->click();
  account.TxtNewUserName->setText("operator");
  account.TxtUserNameReconfirm->setText("operator");
  account.CmdNext->click();
  FrmSetIPAddress& address = wizard->frmSetIPAddress();
  address.TxtIPAddress->setText("192.168.0.44");
  address.TxtSubnetMask->setText("255.255.0.0");
  address.TxtGateway->setText("");
  address.CmdNext->click();
  FrmsetLanEnd& summary = wizard->frmsetLanEnd();
  EXPECT_EQ(summary.LblID->text(), "operator");
  // Five stars, one for each character of the current password "admin", since no new password was
  // given.
  EXPECT_EQ(summary.LblPassword->text(), "*****");
  EXPECT_EQ(summary.LblIP->text(), "192.168.0.44");
  EXPECT_EQ(summary.LblSubnet->text(), "255.255.0.0");

  RecordUnloads();
  const size_t first = camTemp.calls.size();
  summary.CmdRestart->click();
  EXPECT_EQ(From(camTemp.calls, first),
            (std::vector<std::string>{"SetParam=SysAdminID,text:operator",
                                      "SetParam=SysIPAssignment,int:1",
                                      "SetParam=SysIPAddress,text:192.168.0.44",
                                      "SetParam=SysSubnetMask,text:255.255.0.0",
                                      "SetParam=SysDefaultGateway,text:", "Restart=1,0"}));
  EXPECT_EQ(services.waits, std::vector<milliseconds>{milliseconds(10000)});
  Settle();
  EXPECT_EQ(unloaded, (std::vector<std::string>{"FrmSetIPAddress", "FrmSetPassword", "FrmsetLanEnd",
                                                "FrmMain"}));
  EXPECT_FALSE(wizard->IsOpen());
  // The selected camera takes the address, mask and gateway that were written.
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"192.168.0.44");
  EXPECT_EQ(app->SelectedCamera.SubnetMask, u"255.255.0.0");
  EXPECT_EQ(app->SelectedCamera.DefaultGateway, u"");
  EXPECT_TRUE(app->frmMain().isVisible());
}

TEST_F(WizardTest, TheWiredSummaryFollowsAChangedMask) {
  FrmsetLanEnd& summary = ReachWiredSummary();
  summary.CmdBack->click();
  FrmSetIPAddress& address = wizard->frmSetIPAddress();
  EXPECT_TRUE(address.isVisible());
  address.TxtSubnetMask->setText("255.255.0.0");
  address.CmdNext->click();
  EXPECT_EQ(summary.LblSubnet->text(), "255.255.0.0");
}

TEST_F(WizardTest, ARefusedWriteStopsBeforeTheRestartAndKeepsTheWizardOpen) {
  // The agent refuses the value of SysIPAddress, and the message names it as "the IP Address".
  camTemp.refusedName = "SysIPAddress";
  FrmsetLanEnd& summary = ReachWiredSummary();
  summary.CmdRestart->click();
  // No restart and no wait, since the refused write stops the apply step.
  EXPECT_EQ(Count(camTemp.calls, "Restart=1,0"), 0u);
  EXPECT_TRUE(services.waits.empty());
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(services.messages[0].text.startsWith(
      "The camera refused the value of the IP Address.\nNothing has been changed"));
  // The summary stays shown and the account page loaded, so the user can go back and change the
  // setting.
  EXPECT_TRUE(summary.isVisible());
  EXPECT_TRUE(wizard->frmSetPassword.Loaded());
  EXPECT_EQ(services.pointer.back(), "default");
}

TEST_F(WizardTest, ANewPasswordInClearIsSentOnlyWhenTheUserSaysYes) {
  // Passwords travel in clear to this camera, so a new password needs a yes before it is sent.
  camTemp.passwordsInClear = true;
  for (const bool wireless : {false, true}) {
    SCOPED_TRACE(wireless ? "wireless" : "wired");
    camTemp.intParams[u"DeviceType"] = wireless ? kWirelessModel : 0;
    PassAccountPageWithNewPassword().CmdNext->click();
    if (wireless) {
      wizard->frmWireless().CmdNext->click();
    }
    SummaryPage& summary =
        wireless ? static_cast<SummaryPage&>(wizard->frmSetupEnd()) : wizard->frmsetLanEnd();
    const size_t first = camTemp.calls.size();
    // Answers are taken in order, one per question: No on this click, Yes after Back and Next.
    services.answers = {false};
    summary.CmdRestart->click();
    // No: asked once, nothing written, the summary stays and Back works.
    ASSERT_EQ(services.questions.size(), 1u);
    EXPECT_EQ(services.questions[0].title, "QZR-5500");
    EXPECT_TRUE(services.questions[0].text.contains("unencrypted"));
    EXPECT_TRUE(services.questions[0].text.endsWith("Send the new password anyway?"));
    // Nothing at all is sent after No, so the question comes before any write.
    EXPECT_EQ(camTemp.calls.size(), first);
    EXPECT_TRUE(services.waits.empty());
    EXPECT_TRUE(services.messages.empty());
    EXPECT_TRUE(summary.isVisible());
    summary.CmdBack->click();
    EXPECT_FALSE(summary.isVisible());
    EXPECT_TRUE(wireless ? wizard->frmWireless().isVisible()
                         : wizard->frmSetIPAddress().isVisible());
    // Yes: the password is written and the camera restarted.
    (wireless ? wizard->frmWireless().CmdNext : wizard->frmSetIPAddress().CmdNext)->click();
    // The question is asked again on the second Restart, giving two questions in all.
    services.answers = {true};
    summary.CmdRestart->click();
    EXPECT_EQ(services.questions.size(), 2u);
    EXPECT_EQ(Count(camTemp.calls, "SetParam=SysAdminPassword,text:Pass_123"), 1u);
    EXPECT_EQ(Count(camTemp.calls, "Restart=1,0"), 1u);
    Settle();
    EXPECT_FALSE(wizard->IsOpen());
    // Cleared for the next road, which opens afresh since the restart closed the wizard.
    services.questions.clear();
    services.waits.clear();
    camTemp.calls.clear();
  }
}

TEST_F(WizardTest, NoQuestionWhenNoPasswordWouldTravelInClear) {
  // A changed ID alone writes no password; a camera with a secure connection
  // takes a new one without a question.
  const struct {
    bool inClear;
    bool newPassword;
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inClear);
    camTemp.passwordsInClear = c.inClear;
    camTemp.intParams[u"DeviceType"] = 0;
    FrmSetPassword& account = OpenWizard();
    account.TxtOldSysAdminID->setText("admin");
    account.TxtOldPassword->setText("admin");
    // Picks the check box and pair that match the case; both pairs take "Pass_123".
    QCheckBox* check = c.newPassword ? account.Check1 : account.Check2;
    QLineEdit* value = c.newPassword ? account.TxtNewPassword : account.TxtNewUserName;
    QLineEdit* again = c.newPassword ? account.TxtReconfirm : account.TxtUserNameReconfirm;
    check->click();
    value->setText("Pass_123");
    again->setText("Pass_123");
    account.CmdNext->click();
    wizard->frmSetIPAddress().CmdNext->click();
    wizard->frmsetLanEnd().CmdRestart->click();
    // Neither case asks a question, and each ends with one restart.
    EXPECT_TRUE(services.questions.empty());
    EXPECT_EQ(Count(camTemp.calls, "Restart=1,0"), 1u);
    Settle();
    camTemp.calls.clear();
  }
}

TEST_F(WizardTest, AChannelThatIsNoChannelIsRefusedOnTheWirelessPage) {
  FrmWireless& wireless = ReachWireless();
  // A word, 0, 15 and empty text are all refused with the same message.
  for (const char* typed : {"eleven", "0", "15", ""}) {
    services.messages.clear();
    wireless.CboChannel->setEditText(typed);
    wireless.CmdNext->click();
    ASSERT_EQ(services.messages.size(), 1u) << typed;
    EXPECT_EQ(services.messages[0].text,
              "Invalid Wireless Channel. Please choose a channel from 1 to 14.");
    EXPECT_TRUE(wireless.isVisible());
    EXPECT_FALSE(wizard->frmSetupEnd.Loaded());
    EXPECT_EQ(wireless.focusWidget(), wireless.CboChannel);
    // The whole typed text is selected in the list's edit field; for the empty text both sides are
    // empty.
    EXPECT_EQ(wireless.CboChannel->lineEdit()->selectedText(), typed);
  }
  // Spaces around the number do not count.
  wireless.CboChannel->setEditText("11 ");
  wireless.CmdNext->click();
  EXPECT_TRUE(wizard->frmSetupEnd().isVisible());
  // The summary shows "11 " as typed, while the write below uses the number 11.
  EXPECT_EQ(wizard->frmSetupEnd().LblChannel->text(), "11 ");
  wizard->frmSetupEnd().CmdRestart->click();
  EXPECT_EQ(Count(camTemp.calls, "SetParam=WlanChannel,int:11"), 1u);
}

TEST_F(WizardTest, PagesAreDraggableWhileShownAndLetGoWhenLeft) {
  FrmSetIPAddress& address = PassAccountPage();
  FrmSetPassword& account = wizard->frmSetPassword();
  // Only the page shown holds the drag procedure.
  EXPECT_NE(qzr::platform::GetWindowProc(&account), &qzr::app::DragWindowProc);
  EXPECT_EQ(qzr::platform::GetWindowProc(&address), &qzr::app::DragWindowProc);
  address.CmdBack->click();
  // Back hands the procedure from the address page back to the account page.
  EXPECT_NE(qzr::platform::GetWindowProc(&address), &qzr::app::DragWindowProc);
  EXPECT_EQ(qzr::platform::GetWindowProc(&account), &qzr::app::DragWindowProc);
}

// A camera lost on the way ------------------------------------------------------

TEST_F(WizardTest, ACameraThatDoesNotAnswerTheLoginIsNotAWrongPassword) {
  FrmSetPassword& page = OpenWizard();
  page.TxtOldSysAdminID->setText("admin");
  page.TxtOldPassword->setText("admin");
  // The login gets no answer instead of a refusal.
  camTemp.outcomes["Login"] = qzr::device::CallOutcome::NoAnswer;
  page.CmdNext->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(services.messages[0].text.startsWith("The camera did not answer."));
  // The password is kept, since it was not proved wrong.
  EXPECT_EQ(page.TxtOldPassword->text(), "admin");
  EXPECT_FALSE(wizard->frmSetIPAddress.Loaded());
}

TEST_F(WizardTest, ACameraThatStopsAnsweringBetweenPagesIsReportedAndNothingIsWritten) {
  using qzr::device::CallOutcome;
  // Each case fails the channel read made when leaving the address page, together with the message
  // and the page it must lead back to.
  const struct {
    CallOutcome outcome;
    const char* says;
    bool backToFirstPage;
  } cases[] = {{CallOutcome::NoAnswer, "The camera did not answer.", false},
               {CallOutcome::NotLoggedIn, "The camera closed the session.", true}};
  for (const auto& c : cases) {
    FrmSetIPAddress& address = PassAccountPage();
    services.messages.clear();
    // Only the channel read fails; the reads before it succeed.
    camTemp.outcomes = {{"GetIntParam=WlanChannel", c.outcome}};
    address.CmdNext->click();
    Settle();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_TRUE(services.messages[0].text.startsWith(c.says)) << c.says;
    EXPECT_FALSE(wizard->frmWireless.Loaded());
    // No answer keeps the address page; a closed session leads back to the account page for a new
    // login.
    EXPECT_EQ(address.isVisible(), !c.backToFirstPage);
    EXPECT_EQ(wizard->frmSetPassword().isVisible(), c.backToFirstPage);
    // Once the camera answers again, Next reads anew.
    camTemp.outcomes.clear();
    if (c.backToFirstPage) {
      // After a closed session the account page's Next logs in again before the address page can
      // go on.
      wizard->frmSetPassword().CmdNext->click();
    }
    address.CmdNext->click();
    EXPECT_TRUE(wizard->frmWireless().isVisible());
    wizard->frmWireless().CmdBack->click();
    address.CmdBack->click();
    wizard->frmSetPassword().CmdBack->click();
    Settle();
  }
  // No recorded call starts with "SetParam=", so nothing was written in either case.
  for (const std::string& call : camTemp.calls) {
    EXPECT_NE(call.rfind("SetParam=", 0), 0u) << call;
  }
}

TEST_F(WizardTest, ASessionThatRanOutIsRenewedAtRestartWithTheAccountProvedOnPageOne) {
  FrmsetLanEnd& summary = ReachWiredSummary();
  // The camera ended the session meanwhile: it takes no write until a login.
  camTemp.outcomes = {{"SetParam=SysIPAssignment", qzr::device::CallOutcome::NotLoggedIn}};
  // Runs during each call; once the last recorded call is a Login, the refusal is cleared so the
  // repeated write passes.
  camTemp.duringCall = [this] {
    if (camTemp.calls.back().rfind("Login=", 0) == 0) {
      camTemp.outcomes.clear();
    }
  };
  const size_t first = camTemp.calls.size();
  summary.CmdRestart->click();
  // The refused write is followed by a login with the account proved on the first page, the same
  // write again, and the rest in order.
  EXPECT_EQ(
      From(camTemp.calls, first),
      (std::vector<std::string>{
          "SetParam=SysIPAssignment,int:1", "Login=admin,admin", "SetParam=SysIPAssignment,int:1",
          "SetParam=SysIPAddress,text:192.168.0.31", "SetParam=SysSubnetMask,text:255.255.255.0",
          "SetParam=SysDefaultGateway,text:192.168.0.1", "Restart=1,0"}));
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(services.waits, std::vector<milliseconds>{milliseconds(10000)});
  Settle();
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_TRUE(app->frmMain().isVisible());
}

TEST_F(WizardTest, ASessionThatRanOutAndIsNotRenewedLeadsBackToTheLogin) {
  FrmsetLanEnd& summary = ReachWiredSummary();
  camTemp.outcomes = {{"SetParam=SysIPAssignment", qzr::device::CallOutcome::NotLoggedIn}};
  // loginResult 2 refuses the renewal login.
  camTemp.loginResult = 2; // the account proved on page 1 is refused now
  summary.CmdRestart->click();
  // Two logins: one from the first page and the renewal.
  EXPECT_EQ(Count(camTemp.calls, "Login=admin,admin"), 2u); // page 1's, then the renewal
  EXPECT_EQ(Count(camTemp.calls, "Restart=1,0"), 0u);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_TRUE(services.messages[0].text.startsWith("The camera closed the session."));
  // The message does not ask for a setting to be corrected, since no value was wrong.
  EXPECT_FALSE(services.messages[0].text.contains("Correct the setting"));
  EXPECT_TRUE(services.waits.empty());
  // The wizard returns to the account page for a new login, and the summary is hidden.
  EXPECT_TRUE(wizard->frmSetPassword().isVisible());
  EXPECT_FALSE(summary.isVisible());
}

TEST_F(WizardTest, AnEmptyNetworkNameKeptAsShownIsWrittenEmpty) {
  camTemp.strParams[u"WlanESSID"] = u"";
  FrmSetupEnd& summary = ReachWirelessSummary();
  // The empty name is shown as "any".
  EXPECT_EQ(summary.LblSSID->text(), "any");
  summary.CmdRestart->click();
  EXPECT_EQ(Count(camTemp.calls, "SetParam=WlanESSID,text:"), 1u);
  // The name is written empty, not as the "any" shown.
  EXPECT_EQ(Count(camTemp.calls, "SetParam=WlanESSID,text:any"), 0u);
}

} // namespace
