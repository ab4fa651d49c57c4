#include "platform/Form.h"

#include <QCloseEvent>
#include <QWindow>

namespace qzr::platform {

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
  show();
  raise();
  activateWindow();
  Form_Activate();
}

void Form::closeEvent(QCloseEvent* event) {
  event->ignore();
  // A window already left (hidden) has no way out to take any more.
  if (isVisible()) {
    Form_QueryUnload();
  }
}

} // namespace qzr::platform
