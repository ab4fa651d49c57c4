#pragma once

#include <QString>

#include "platform/Form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qzr::repair {

class RepairRoad;

// The repair road's windows are ordinary dialogs with visible texts; they
// share this frame and these few helpers. They stay above the camera list,
// which stays usable beside them. Escape is the dialog's Cancel or No, as
// closing it through the window manager is.
class RepairDialog : public platform::Form {
protected:
  explicit RepairDialog(RepairRoad& road);

  void keyPressEvent(QKeyEvent* event) override;

  QGroupBox* Frame(const QRect& where);
  QLabel* Label(QWidget* parent, const QString& text, const QRect& where);
  QLineEdit* Field(QWidget* parent, const QRect& where);
  // Never the default or the cancel button: Enter in a field presses
  // nothing, Enter on the focused button presses it.
  QPushButton* Button(const QString& face, const QRect& where);
  void ShowError(const QString& text);
  // A line of its own that names the camera the road works on.
  QLabel* CameraLine(const QRect& where);

  RepairRoad& road_;
};

} // namespace qzr::repair
