#include "repair/RepairDialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "app/App.h"
#include "app/FrmMain.h"
#include "app/MacText.h"
#include "app/WindowText.h"
#include "platform/Buttons.h"
#include "repair/RepairRoad.h"

namespace qzr::repair {

RepairDialog::RepairDialog(RepairRoad& road) : road_(road) {
  SetOwner(&road.app.frmMain());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("QZR-5500 Series Camera"));
}

QGroupBox* RepairDialog::Frame(const QRect& where) {
  auto* frame = new QGroupBox(this);
  frame->setGeometry(where);
  return frame;
}

QLabel* RepairDialog::Label(QWidget* parent, const QString& text, const QRect& where) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(where);
  return label;
}

QLineEdit* RepairDialog::Field(QWidget* parent, const QRect& where) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(where);
  return field;
}

QPushButton* RepairDialog::Button(const QString& face, const QRect& where) {
  auto* button = new platform::PushButton(face, this);
  button->setGeometry(where);
  return button;
}

void RepairDialog::ShowError(const QString& text) {
  app::ShowProblem(this, text);
}

QLabel* RepairDialog::CameraLine(const QRect& where) {
  const device::SelectedCamera& camera = road_.app.RoadCamera();
  return Label(this, app::Q(app::CameraLine(camera.MacAddress, camera.IpAddress)), where);
}

void RepairDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Form_QueryUnload();
    return;
  }
  Form::keyPressEvent(event);
}

} // namespace qzr::repair
