#include "platform/Form.h"

#include <QCloseEvent>

namespace qzr::platform {

Form::Form() : QWidget(nullptr, Qt::Window) {}

void Form::Show() {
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
