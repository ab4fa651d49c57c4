/*
 * Gives push and option buttons their keyboard behaviour and runs press handlers so that input
 * queued during a handler is discarded afterwards. OnPress calls DropQueuedInput, which installs
 * an application-wide InputDrop filter only while it processes pending events.
 */
#include "platform/Buttons.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QKeyEvent>

namespace qzr::platform {
namespace {

// Swallows input and close requests while it is installed.
class InputDrop : public QObject {
public:
  InputDrop() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDrop(const InputDrop&) = delete;
  InputDrop& operator=(const InputDrop&) = delete;

  bool eventFilter(QObject*, QEvent* event) override {
    // Returning true stops delivery, so the event never reaches its target.
    return event->isInputEvent() || event->type() == QEvent::Close;
  }
};

} // namespace

PushButton::PushButton(const QString& face, QWidget* parent) : QPushButton(face, parent) {
  setAutoDefault(false);
  setDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier) {
    // Holding Enter clicks only once, because repeats are consumed. Enter is not passed to the
    // base class, so it does not propagate further.
    if (!event->isAutoRepeat()) {
      click();
    }
    return;
  }
  QPushButton::keyPressEvent(event);
}

void OptionButton::LetTabReachEvery(const QButtonGroup& group) {
  for (QAbstractButton* option : group.buttons()) {
    option->setFocusPolicy(Qt::StrongFocus);
  }
}

void OptionButton::focusInEvent(QFocusEvent* event) {
  QRadioButton::focusInEvent(event);
  // An option outside any group has no other options to restore.
  if (group() != nullptr) {
    LetTabReachEvery(*group());
  }
}

void OnPress(QAbstractButton* button, std::function<void()> handler) {
  // The connection uses button as its context, so it ends when the button is destroyed; queued
  // input is dropped only after the handler returns.
  QObject::connect(button, &QAbstractButton::clicked, button, [handler = std::move(handler)] {
    handler();
    DropQueuedInput();
  });
}

void DropQueuedInput() {
  // Without an application there is no event queue to drain.
  if (QCoreApplication::instance() == nullptr) {
    return;
  }
  const InputDrop drop;
  // Takes in what the window system has queued and delivers it to the
  // filter; deferred deletions wait for the handler to return.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qzr::platform
