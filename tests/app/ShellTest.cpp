// The launcher, the camera list and the about box, offscreen, with a
// recording device agent and recorded services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <optional>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmMain.h"
#include "app/FrmSysAbout.h"
#include "bits/BitOps.h"
#include "platform/Services.h"
#include "support/WindowFixture.h"
#include "wizard/FrmSetPassword.h"

namespace {

using qzr::app::App;

// A left click at where, as the pointer gives it.
void Click(QWidget* widget, QPoint where) {
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, where, widget->mapToGlobal(where), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

// Watches the camera lists the program shows: whether the road's page was
// still on screen when one was shown, and how often one was painted.
class FreshListWatch : public QObject {
public:
  explicit FreshListWatch(QWidget* page) : page_(page) { qApp->installEventFilter(this); }
  ~FreshListWatch() override { qApp->removeEventFilter(this); }

  std::optional<bool> pageShownWhenListShown;
  int paints = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (dynamic_cast<qzr::app::FrmMain*>(watched) == nullptr) {
      return false;
    }
    if (event->type() == QEvent::Show && !pageShownWhenListShown) {
      pageShownWhenListShown = page_ != nullptr && page_->isVisible();
    } else if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }

private:
  QPointer<QWidget> page_;
};

class ShellTest : public WindowFixture {
protected:
  ShellTest() {
    cam.cameras = {{u"0.13.136.1.2.255", u"192.168.0.30"},
                   {u"0.13.136.1.2.1", u"192.168.0.20"},
                   {u"2.81.90.0.0.7", u""}};
  }
};

TEST_F(ShellTest, TheLauncherOpensTheListFilledByASearch) {
  auto& main = Start();
  EXPECT_FALSE(app->frmAbout.Loaded());
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(main.windowTitle(), "QZR-5500 Series Camera Setup Wizard");
  ASSERT_EQ(main.FoundCount(), 3);
  const auto& rows = main.Rows();
  EXPECT_EQ(rows.headerData(0, Qt::Horizontal, Qt::DisplayRole), "Mac Address");
  EXPECT_EQ(rows.headerData(1, Qt::Horizontal, Qt::DisplayRole), "Current IP Address");
  EXPECT_EQ(rows.headerData(2, Qt::Horizontal, Qt::DisplayRole), "Assigned");
  EXPECT_EQ(rows.Cell(0, 0), "00 0D 88 01 02 FF");
  EXPECT_EQ(rows.Cell(0, 1), "192.168.0.30");
  EXPECT_EQ(rows.Cell(0, 2), "ok");
  EXPECT_EQ(rows.Cell(1, 2), ""); // not yet given its own address
  EXPECT_EQ(rows.Cell(2, 0), "02 51 5A 00 00 07");
  EXPECT_EQ(rows.Cell(2, 2), "ok"); // an empty address is not the unassigned one
  EXPECT_EQ(cam.calls[0], "Search");
  EXPECT_EQ(cam.calls[1], "DeviceCount");
  EXPECT_EQ(services.pointer.front(), "hourglass");
  EXPECT_EQ(services.pointer.back(), "default");
  EXPECT_EQ(qzr::platform::GetWindowProc(&main), &qzr::app::DragWindowProc);
}

TEST_F(ShellTest, NoCameraFoundLeavesTheButtonsWithoutEffect) {
  cam.cameras.clear();
  auto& main = Start();
  EXPECT_EQ(main.FoundCount(), 0);
  camTemp.calls.clear();
  main.Command1->click();
  main.Command2->click();
  main.List_DblClick();
  EXPECT_TRUE(camTemp.calls.empty());
  EXPECT_TRUE(services.browserStarts.empty());
  EXPECT_TRUE(main.isVisible());
}

TEST_F(ShellTest, ARowClickSelectsTheCamera) {
  auto& main = Start();
  cam.calls.clear();
  main.SelectRow(2);
  EXPECT_EQ(cam.calls, std::vector<std::string>{"DeviceIndex=2"});
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"");
  main.SelectRow(0);
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"192.168.0.30");
}

TEST_F(ShellTest, TheFreshListShowsTheCameraJustConfiguredSelectedWithoutAClick) {
  Start();
  qzr::device::SelectedCamera configured;
  configured.MacAddress = u"00 0D 88 01 02 01";
  app->RoadOpenedOn(configured);
  cam.calls.clear();
  app->ShowFreshList(QPoint(10, 10));
  auto& fresh = app->frmMain();
  EXPECT_EQ(fresh.SelectedRow(), 1);
  EXPECT_EQ(std::count(cam.calls.begin(), cam.calls.end(), "DeviceIndex=1"), 1); // the search's own
  EXPECT_EQ(app->SelectedCamera.IpAddress, u""); // no click was counted
  EXPECT_TRUE(services.messages.empty());
}

// The camera just configured did not come back: the user is told, and no
// other camera is selected in its place.
TEST_F(ShellTest, TheFreshListTellsWhenTheCameraJustConfiguredDidNotAnswer) {
  Start();
  qzr::device::SelectedCamera configured;
  configured.MacAddress = u"00 0D 88 01 02 77";
  app->RoadOpenedOn(configured);
  app->ShowFreshList(QPoint(10, 10));
  auto& fresh = app->frmMain();
  EXPECT_EQ(fresh.FoundCount(), 3);
  EXPECT_EQ(fresh.SelectedRow(), -1);
  ASSERT_EQ(services.messages.size(), 1U);
  EXPECT_EQ(services.messages[0].text,
            "The camera 00 0D 88 01 02 77 did not answer the search after its restart. It may "
            "need more time to start: press F5 to search again.");
  // Wizard with no camera selected starts nothing and says what to do.
  cam.calls.clear();
  fresh.Command1_Click();
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_FALSE(repair->IsOpen());
  EXPECT_EQ(services.messages.back().text, "Select a camera in the list first.");
  EXPECT_TRUE(cam.calls.empty());
}

// After a restart the list is on screen, painted, where the road's window
// stood, while it searches; the road's page stays on screen until the list
// stands over it, so that nothing behind the program shows in between.
TEST_F(ShellTest, TheFreshListIsPaintedBeforeItSearchesAndThePageLeavesUnderIt) {
  Start().Command1_Click();
  const QPointer<QWidget> page = &wizard->frmSetPassword();
  ASSERT_TRUE(page->isVisible());
  FreshListWatch watch(page);
  std::optional<bool> shownDuringSearch;
  std::optional<bool> pageShownDuringSearch;
  std::optional<QPoint> placeDuringSearch;
  int paintsBeforeSearch = -1;
  cam.duringSearch = [&] {
    shownDuringSearch = app->frmMain().isVisible();
    placeDuringSearch = app->frmMain().pos();
    pageShownDuringSearch = page != nullptr && page->isVisible();
    paintsBeforeSearch = watch.paints;
  };
  app->ShowFreshList(QPoint(40, 30));
  EXPECT_EQ(shownDuringSearch, true);
  EXPECT_EQ(placeDuringSearch, QPoint(40, 30));
  EXPECT_GE(paintsBeforeSearch, 1);
  EXPECT_EQ(watch.pageShownWhenListShown, true);
  EXPECT_EQ(pageShownDuringSearch, false);
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_EQ(app->frmMain().FoundCount(), 3);
}

// Each camera is listed as its answer comes; when the search ends the list
// holds every camera in the agent's order.
TEST_F(ShellTest, CamerasAreListedAsTheyAnswer) {
  auto& main = Start();
  cam.tellsEarly = true;
  std::vector<int> rowsShown;
  std::vector<bool> searchingShown;
  cam.afterHeard = [&] {
    rowsShown.push_back(main.Rows().rowCount());
    searchingShown.push_back(main.SearchingHint->isVisible());
  };
  main.Search();
  EXPECT_EQ(rowsShown, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(searchingShown, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(main.FoundCount(), 3);
  EXPECT_EQ(main.Rows().Cell(1, 0), "00 0D 88 01 02 01");
  EXPECT_EQ(main.Rows().Cell(1, 2), "");
  EXPECT_FALSE(main.SearchingHint->isVisible());
}

// F5 keeps the selected camera selected, by its MAC, on whatever row it is
// listed now; a selected camera that no longer answers is told, and no
// other is selected in its place.
TEST_F(ShellTest, F5KeepsTheSelectedCameraOrSaysItDidNotAnswer) {
  auto& main = Start();
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  main.SelectRow(2);
  QApplication::sendEvent(&main, &f5); // listed where it was
  EXPECT_EQ(main.SelectedRow(), 2);
  EXPECT_EQ(main.Rows().Cell(2, 0), "02 51 5A 00 00 07");
  std::swap(cam.cameras[0], cam.cameras[2]); // listed in another order now
  QApplication::sendEvent(&main, &f5);
  EXPECT_EQ(main.SelectedRow(), 0);
  EXPECT_EQ(main.Rows().Cell(0, 0), "02 51 5A 00 00 07");
  EXPECT_TRUE(services.messages.empty());

  cam.cameras.erase(cam.cameras.begin());
  QApplication::sendEvent(&main, &f5);
  EXPECT_EQ(main.SelectedRow(), -1);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text,
            "The camera 02 51 5A 00 00 07 did not answer the search, so no camera is selected. "
            "Check that it is switched on and connected, then press F5 to search again.");
}

// Answers come in another order than the agent lists its cameras (ONVIF
// cameras answer last): each row stays where it was first listed and the
// cameras heard late follow, so a click queued during the search selects
// the camera that was under the pointer, by its own number at the agent.
TEST_F(ShellTest, RowsStayWhereTheyAppearedAndAClickSelectsWhatWasUnderThePointer) {
  auto& main = Start();
  main.SelectRow(2);
  cam.cameras.push_back({u"2.81.90.0.0.5", u"192.168.0.40"});
  cam.tellsEarly = true;
  cam.heardOrder = {3, 2, 0};    // the camera the agent lists second answers at the end
  std::optional<QPoint> pointer; // on the third row, as it stands when it appears
  std::vector<int> selectedWhileSearching;
  cam.afterHeard = [&] {
    selectedWhileSearching.push_back(main.SelectedRow());
    if (main.Rows().rowCount() == 3) {
      pointer = main.List->visualRect(main.Rows().index(2, 0)).center();
    }
  };
  main.Search();
  const QStringList listed = {main.Rows().Cell(0, 0), main.Rows().Cell(1, 0),
                              main.Rows().Cell(2, 0), main.Rows().Cell(3, 0)};
  EXPECT_EQ(listed, QStringList({"02 51 5A 00 00 05", "02 51 5A 00 00 07", "00 0D 88 01 02 FF",
                                 "00 0D 88 01 02 01"}));
  EXPECT_EQ(selectedWhileSearching, (std::vector<int>{-1, 1, 1})) << "selected as it answers";
  EXPECT_EQ(main.SelectedRow(), 1);

  ASSERT_TRUE(pointer.has_value());
  cam.calls.clear();
  Click(main.List->viewport(), *pointer);
  EXPECT_EQ(main.Rows().Cell(main.SelectedRow(), 0), "00 0D 88 01 02 FF");
  EXPECT_EQ(cam.calls, std::vector<std::string>{"DeviceIndex=0"});
  EXPECT_EQ(app->SelectedCamera.IpAddress, u"192.168.0.30");
}

TEST_F(ShellTest, TheWebPageOpensForADottedAddressInsideTheSearchedNetworksOnly) {
  cam.otherNetworkIp = u"192.168.0.20";
  auto& main = Start();
  main.SelectRow(0);
  main.Command2->click();
  main.List_DblClick();
  EXPECT_EQ(services.browserStarts, (std::vector<QString>{"192.168.0.30", "192.168.0.30"}));
  main.SelectRow(2); // an empty address
  main.Command2->click();
  EXPECT_EQ(services.browserStarts.size(), 2U);
  ASSERT_EQ(services.messages.size(), 1U);
  EXPECT_EQ(services.messages[0].title, "QZR-5500");
  services.browserWorks = false;
  main.SelectRow(0);
  main.Command2->click();
  ASSERT_EQ(services.messages.size(), 2U);
  EXPECT_TRUE(services.messages[1].text.contains("No web browser"));
  main.SelectRow(1); // a camera on another network: repaired first
  main.Command2->click();
  EXPECT_EQ(services.browserStarts.size(), 3U);
  ASSERT_EQ(services.messages.size(), 3U);
  EXPECT_TRUE(services.messages[2].text.contains("another network"));
}

TEST_F(ShellTest, WizardOpensTheWizardOnTheCameraThatAnswers) {
  auto& main = Start();
  camTemp.deviceType = 1 << 29;
  main.SelectRow(1);
  main.Command1->click();
  ASSERT_TRUE(wizard->frmSetPassword.Loaded());
  EXPECT_TRUE(wizard->frmSetPassword().isVisible());
  EXPECT_EQ(app->SelectedCamera.DeviceType, 1 << 29);
  EXPECT_FALSE(main.isVisible());
  EXPECT_EQ(qzr::platform::GetWindowProc(&main), qzr::app::OriginalWindowProc);
}

TEST_F(ShellTest, ACameraThatDoesNotAnswerLeadsToTheRepairPrompt) {
  auto& main = Start();
  camTemp.connectResult = 0;
  main.Command1->click();
  EXPECT_TRUE(repair->frmMessage.Loaded());
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_EQ(camTemp.calls.back(), "Connect");
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(services.pointer.back(), "default");
}

TEST_F(ShellTest, AnEmptySearchSaysWhatToCheckAndF5SearchesAgain) {
  cam.cameras.clear();
  auto& main = Start();
  EXPECT_EQ(main.FoundCount(), 0);
  EXPECT_TRUE(main.NoCameraHint->isVisible());
  EXPECT_TRUE(main.NoCameraHint->text().startsWith("No camera answered the search."));
  EXPECT_TRUE(main.NoCameraHint->text().contains("switched on and connected"));
  EXPECT_TRUE(main.NoCameraHint->text().contains("press F5"));
  // Over the list, which keeps its place.
  EXPECT_TRUE(main.List->geometry().contains(main.NoCameraHint->geometry()));
  EXPECT_EQ(main.List->geometry(), QRect(20, 90, 560, 270));

  const auto searches = [this] { return std::count(cam.calls.begin(), cam.calls.end(), "Search"); };
  QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  cam.cameras = {{u"0.13.136.1.2.255", u"192.168.0.30"}};
  QCoreApplication::sendEvent(main.List, &f5);
  EXPECT_EQ(searches(), 2);
  EXPECT_EQ(main.FoundCount(), 1);
  EXPECT_FALSE(main.NoCameraHint->isVisible());
  // A list with cameras is searched again too, from whichever control has
  // the focus.
  cam.cameras.push_back({u"0.13.136.1.2.1", u"192.168.0.21"});
  QCoreApplication::sendEvent(main.Command1, &f5);
  EXPECT_EQ(searches(), 3);
  EXPECT_EQ(main.FoundCount(), 2);
  // The hint's own link searches again as well.
  cam.cameras.clear();
  QCoreApplication::sendEvent(main.List, &f5);
  EXPECT_TRUE(main.NoCameraHint->isVisible());
  cam.cameras = {{u"0.13.136.1.2.255", u"192.168.0.30"}};
  emit main.NoCameraHint->linkActivated(QStringLiteral("search"));
  EXPECT_EQ(searches(), 5);
  EXPECT_EQ(main.FoundCount(), 1);
  EXPECT_EQ(services.pointer.back(), "default");
}

TEST_F(ShellTest, TheAboutBoxShowsTheVersionAndReturnsToTheSameList) {
  auto& main = Start();
  main.move(110, 90); // within the screen
  for (int opening = 0; opening < 2; ++opening) {
    main.Command4->click();
    ASSERT_TRUE(app->frmSysAbout.Loaded());
    EXPECT_EQ(app->frmSysAbout().Label1->text(), "2.4.6");
    EXPECT_TRUE(app->frmSysAbout().isVisible());
    // Where the list stood.
    EXPECT_EQ(app->frmSysAbout().geometry().center(), main.geometry().center());
    EXPECT_FALSE(main.isVisible());
    app->frmSysAbout().CmdOK->click();
    Settle();
    EXPECT_FALSE(app->frmSysAbout.Loaded());
    EXPECT_TRUE(main.isVisible());
  }
  EXPECT_EQ(std::count(cam.calls.begin(), cam.calls.end(), "Search"), 1);
  EXPECT_EQ(main.FoundCount(), 3);
  // Shown again while loaded, the list is draggable again.
  EXPECT_EQ(qzr::platform::GetWindowProc(&main), &qzr::app::DragWindowProc);
}

TEST_F(ShellTest, ExitPutsTheProcedureBackAndEndsTheProgram) {
  auto& main = Start();
  main.Command3->click();
  EXPECT_TRUE(services.ended);
  EXPECT_EQ(qzr::platform::GetWindowProc(&main), qzr::app::OriginalWindowProc);
}

TEST_F(ShellTest, BitUtilityErrorsShowAMessageBoxTitledWithTheRoutine) {
  EXPECT_EQ(modBitOps::dblToLong(2147483647.25), 0);
  ASSERT_EQ(services.messages.size(), 1U);
  EXPECT_EQ(services.messages[0].title, "dblToLong");
  EXPECT_EQ(services.messages[0].text, "Error: 6. Overflow");
  EXPECT_EQ(services.messages[0].icon, qzr::platform::MessageIcon::None);
}

// A MAC in a message never breaks across two lines; other text does.
TEST(MessageTextTest, MacsAreJoinedByNoBreakSpaces) {
  const QString nbsp(QChar::Nbsp);
  const struct {
    QString text;
    QString shown;
  } cases[] = {
      {"used by the camera 02 51 5A 00 00 01.", "used by the camera 02" + nbsp + "51" + nbsp +
                                                    "5A" + nbsp + "00" + nbsp + "00" + nbsp +
                                                    "01."},
      {"02 51 5A 00 00 01 and 02 51 5a 00 00 0f",
       QString("02 51 5A 00 00 01").replace(' ', nbsp) + " and " +
           QString("02 51 5a 00 00 0f").replace(' ', nbsp)},
      {"12 34 56 78 90", "12 34 56 78 90"},             // five groups: no MAC
      {"12 34 56 78 90 12 34", "12 34 56 78 90 12 34"}, // seven groups: no MAC
      {"at 192.168.0.20 now", "at 192.168.0.20 now"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qzr::platform::WithMacsUnbroken(c.text), c.shown) << c.text.toStdString();
  }
}

// The program's own wait after a restart: a dialog sized to all it shows.
TEST(RestartWaitTest, ShowsItsWholeDialog) {
  QDialog* shown = nullptr;
  std::vector<QRect> parts;
  QTimer::singleShot(100, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible()) {
        shown = dialog;
        for (QWidget* part : dialog->findChildren<QWidget*>()) {
          parts.push_back(part->geometry());
        }
      }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->height(), shown->layout()->sizeHint().height());
    for (const QRect& part : parts) {
      EXPECT_TRUE(shown->rect().contains(part)) << part.bottom() << " of " << shown->height();
    }
  });
  qzr::platform::TheServices().Wait(nullptr, std::chrono::milliseconds(400));
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(parts.size(), 2u); // the text and the bar
}

// Over a page of the wizard, the wait stands centred on it, inside its edges.
TEST(RestartWaitTest, StandsCentredOnItsWindow) {
  QWidget page(nullptr, Qt::Window | Qt::FramelessWindowHint);
  page.setGeometry(200, 150, 600, 430);
  page.show();
  std::optional<QRect> where;
  QTimer::singleShot(100, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible()) {
        where = dialog->geometry();
      }
    }
  });
  qzr::platform::TheServices().Wait(&page, std::chrono::milliseconds(300));
  ASSERT_TRUE(where.has_value());
  EXPECT_TRUE(page.geometry().contains(*where))
      << where->x() << "," << where->y() << " " << where->width() << "x" << where->height();
  EXPECT_LE((where->center() - page.geometry().center()).manhattanLength(), 8);
}

} // namespace
