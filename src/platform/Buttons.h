#pragma once

#include <QPushButton>
#include <QRadioButton>

#include <functional>

// The program's push buttons and how their presses are handled.
namespace qzr::platform {

// A button that Space and Enter press while it has the focus. It is never a
// default button, so Enter in a text box presses nothing.
class PushButton : public QPushButton {
public:
  PushButton(const QString& face, QWidget* parent);

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// An option button of a group that Tab reaches whether it is checked or not,
// as the arrow keys do. (A group otherwise keeps only its focused option a
// Tab stop.)
class OptionButton : public QRadioButton {
public:
  using QRadioButton::QRadioButton;

  // Makes every option of group a Tab stop again.
  static void LetTabReachEvery(const QButtonGroup& group);

protected:
  void focusInEvent(QFocusEvent* event) override;
};

// Runs handler on every press of button. Clicks and keys that arrived while
// the handler ran (a blocking call to the camera, a wait) are dropped: they
// were meant for the window as it stood, not for whatever stands there now.
void OnPress(QAbstractButton* button, std::function<void()> handler);

// Drops the input events and window-manager close requests queued so far.
void DropQueuedInput();

} // namespace qzr::platform
