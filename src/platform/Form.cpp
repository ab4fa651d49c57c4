#include "platform/Form.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace qzr::platform {

QPoint ShiftInside(const QRect& frame, const QRect& area) {
  const auto axis = [](int low, int high, int areaLow, int areaHigh) {
    if (high > areaHigh) {
      return std::max(areaHigh - high, areaLow - low);
    }
    return std::max(areaLow - low, 0);
  };
  return {axis(frame.left(), frame.right(), area.left(), area.right()),
          axis(frame.top(), frame.bottom(), area.top(), area.bottom())};
}

namespace {

// The windows held by the handover under way, if one is.
std::optional<std::vector<QPointer<QWidget>>>& Held() {
  static std::optional<std::vector<QPointer<QWidget>>> held;
  return held;
}

// A window about to be shown partly off its screen is moved inside it.
void KeepOnScreen(QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen != nullptr) {
    window->move(window->pos() + ShiftInside(frame, screen->availableGeometry()));
  }
}

} // namespace

Form::Form() : QWidget(nullptr, Qt::Window) {}

void Form::Show() {
  if (owner_ != nullptr) {
    winId(); // makes the native windows, so that the owner can be named
    owner_->winId();
    windowHandle()->setTransientParent(owner_->windowHandle());
  }
  if (shownBefore_ && (windowFlags() & Qt::FramelessWindowHint) && windowHandle() != nullptr) {
    // Shown again, it stands where it stood: a window manager places anew
    // only a window whose place the program never set.
    windowHandle()->setGeometry(windowHandle()->geometry());
  }
  shownBefore_ = true;
  KeepOnScreen(this);
  show();
  raise();
  activateWindow();
  Form_Activate();
}

ScreenHandover::ScreenHandover() {
  Held().emplace();
}

ScreenHandover::~ScreenHandover() {
  Release();
  Held().reset();
}

bool ScreenHandover::Hold(QWidget* window) {
  if (!Held()) {
    return false;
  }
  Held()->emplace_back(window);
  return true;
}

void ScreenHandover::Release() {
  if (!Held()) {
    return;
  }
  for (const QPointer<QWidget>& window : std::exchange(*Held(), {})) {
    if (window != nullptr) {
      window->hide();
    }
  }
}

void Form::closeEvent(QCloseEvent* event) {
  event->ignore();
  // A window already left (hidden) has no way out to take any more.
  if (isVisible()) {
    Form_QueryUnload();
  }
}

} // namespace qzr::platform
