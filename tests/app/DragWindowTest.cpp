#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "app/DragWindow.h"

namespace {

using namespace qzr::platform;
using qzr::app::DragWindowProc;

// A window procedure that answers every hit test with a fixed value and
// records the messages it sees.
intptr_t scriptedHit = HTCLIENT;
std::vector<uint32_t> seen;

intptr_t ScriptedProc(QWidget*, uint32_t message, intptr_t, intptr_t) {
  seen.push_back(message);
  return message == WM_NCHITTEST ? scriptedHit : 77;
}

TEST(DragWindowTest, ClientHitsBecomeCaptionHitsAndAllElsePassesThrough) {
  QWidget window;
  SetWindowProc(&window, &ScriptedProc);
  qzr::app::InstallDragWindowProc(&window);
  EXPECT_EQ(qzr::app::OriginalWindowProc, &ScriptedProc);
  EXPECT_EQ(GetWindowProc(&window), &DragWindowProc);
  const struct {
    intptr_t original;
    intptr_t expected;
  } hits[] = {{HTCLIENT, HTCAPTION}, {HTCAPTION, HTCAPTION}, {HTNOWHERE, HTNOWHERE}, {10, 10}};
  for (const auto& hit : hits) {
    scriptedHit = hit.original;
    EXPECT_EQ(CallWindowProc(GetWindowProc(&window), &window, WM_NCHITTEST, 0, 0), hit.expected);
  }
  seen.clear();
  EXPECT_EQ(CallWindowProc(GetWindowProc(&window), &window, 0x0201, 1, 2), 77);
  EXPECT_EQ(seen, std::vector<uint32_t>{0x0201});
  qzr::app::RestoreWindowProc(&window);
  EXPECT_EQ(GetWindowProc(&window), &ScriptedProc);
  scriptedHit = HTCLIENT;
  EXPECT_EQ(CallWindowProc(GetWindowProc(&window), &window, WM_NCHITTEST, 0, 0), HTCLIENT);
}

TEST(DragWindowTest, TheDefaultProcedureHitsTheClientInsideTheWindowOnly) {
  QWidget window;
  window.setGeometry(100, 100, 200, 100);
  EXPECT_EQ(DefaultWindowProc(&window, WM_NCHITTEST, 0, PointParam(QPoint(150, 150))), HTCLIENT);
  EXPECT_EQ(DefaultWindowProc(&window, WM_NCHITTEST, 0, PointParam(QPoint(50, 50))), HTNOWHERE);
  EXPECT_EQ(ParamPoint(PointParam(QPoint(-5, 300))), QPoint(-5, 300));
}

// A surface press on a window whose procedure answers HTCAPTION, without a
// window manager (offscreen): the window follows the mouse itself.
class SurfacePressTest : public testing::Test {
protected:
  SurfacePressTest() {
    window.setGeometry(100, 100, 200, 100);
    RouteSurfacePresses(&window);
    scriptedHit = HTCAPTION;
    SetWindowProc(&window, &ScriptedProc);
  }
  ~SurfacePressTest() override { scriptedHit = HTCLIENT; }

  void Mouse(QEvent::Type type, QPoint screen, Qt::MouseButtons held) {
    QMouseEvent event(type, window.mapFromGlobal(screen), screen,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  }

  QWidget window;
};

TEST_F(SurfacePressTest, AClickStartsNoMoveHoweverShort) {
  const QPoint at(150, 150);
  Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
  // The pointer moves on with the button up: the window stays.
  Mouse(QEvent::MouseMove, at + QPoint(300, 200), Qt::NoButton);
  EXPECT_EQ(window.pos(), QPoint(100, 100));
  // A press whose release went elsewhere starts nothing either.
  Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(QEvent::MouseMove, at + QPoint(300, 200), Qt::NoButton);
  EXPECT_EQ(window.pos(), QPoint(100, 100));
}

TEST_F(SurfacePressTest, AMoveWithTheButtonDownMovesTheWindow) {
  const QPoint at(150, 150);
  Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(QEvent::MouseMove, at + QPoint(1, 0), Qt::LeftButton); // a tremble: no move yet
  EXPECT_EQ(window.pos(), QPoint(100, 100));
  Mouse(QEvent::MouseMove, at + QPoint(40, 30), Qt::LeftButton);
  EXPECT_EQ(window.pos(), QPoint(140, 130));
  Mouse(QEvent::MouseButtonRelease, at + QPoint(40, 30), Qt::NoButton);
  Mouse(QEvent::MouseMove, at + QPoint(90, 90), Qt::NoButton);
  EXPECT_EQ(window.pos(), QPoint(140, 130));
}

} // namespace
