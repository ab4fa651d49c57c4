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
  if (unload_) {
    unload_();
  }
}

} // namespace qzr::platform
