#pragma once

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/Skin.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qzr::app {
class App;
}

namespace qzr::wizard {

class WizardRoad;

// What the wizard's pages share: the caption, the look of their fields and
// buttons, how an input error is reported, and the way out of a page closed
// by the window manager: its Back button.
class WizardPage : public platform::SkinnedForm {
public:
  virtual void CmdBack_Click() = 0;
  void Form_QueryUnload() override;

  // The camera the wizard works on, beside the buttons.
  QLabel* LblCamera;

protected:
  WizardPage(WizardRoad& road, QSize size);

  bool event(QEvent* event) override;
  // Names the road's camera each time the page is shown: a page may stay
  // loaded from one road to the next.
  void showEvent(QShowEvent* event) override;

  QLineEdit* Field(const QRect& where);
  // A field whose text is shown as "*".
  QLineEdit* MaskedField(const QRect& where);
  // The buttons stand in a row at the bottom right; slot 0 is the leftmost
  // of three.
  QPushButton* Button(const QString& face, int slot);
  QCheckBox* CheckBox(const QString& text, const QRect& where);
  // An option button of the group; its index is the next free one.
  QRadioButton* Option(QButtonGroup* group, const QString& text, const QRect& where);
  // A value shown on the picture, which presses pass through to the window;
  // one too long for its place is cut with an ellipsis and shown whole in a
  // tooltip.
  QLabel* Value(const QRect& where);

  // Back, Next and Exit, in this order from left to right.
  std::tuple<QPushButton*, QPushButton*, QPushButton*> NavigationButtons();
  // Tab visits the controls in this order.
  void SetTabOrder(std::initializer_list<QWidget*> order);

  // Shows the next window where this page stands, so that the wizard's
  // windows replace one another in place.
  void ShowInPlace(platform::Form& next) const;
  // Leaves the page for the next window: the saved window procedure is put
  // back, the next window shown and this page hidden (it stays loaded).
  void LeaveFor(platform::Form& next);
  // Puts the saved window procedure back and ends the program at once.
  void ExitProgram();

  // The modal box titled "QZR-5500" with the critical-stop icon; once it is
  // closed, the cleared fields are emptied and the field gets the focus with
  // its whole text selected.
  void ShowInputError(std::u16string_view message, QLineEdit* field,
                      std::initializer_list<QLineEdit*> cleared = {});
  // Gives focus the focus and selects the whole of text (its own text or
  // that of its edit field), as Home followed by Shift+End would.
  static void FocusAndSelectAll(QWidget* focus, QLineEdit* text);
  // A message about the camera, in the same box.
  void ShowProblem(const QString& message);
  // Tells the user how the last call to the camera failed. A session the
  // camera closed sends the user back to the first page to log in again.
  void ReportFailedCall();
  // The camera closed the session and took no renewal: back to the first
  // page to log in again.
  void ReportSessionClosed();

  // Enabled new-value fields have the window background, disabled ones grey;
  // either way they keep their text.
  static void SetNewValueFields(bool enabled, std::initializer_list<QLineEdit*> fields);

  WizardRoad& road_;
  app::App& app_;
};

// The text of a field, as the checks and the apply step read it.
std::u16string Text(const QLineEdit* field);

} // namespace qzr::wizard
