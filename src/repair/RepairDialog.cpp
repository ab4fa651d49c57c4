#include "repair/RepairDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Services.h"

namespace qzr::repair {

RepairDialog::RepairDialog() {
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
  auto* button = new QPushButton(face, this);
  button->setGeometry(where);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

void RepairDialog::ShowError(const QString& text) {
  platform::TheServices().ShowMessage(this, QStringLiteral("QZR-5500"), text,
                                      platform::MessageIcon::Critical);
}

} // namespace qzr::repair
