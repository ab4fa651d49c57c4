#include "wizard/WizardPage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "platform/Services.h"
#include "wizard/PageChecks.h"

namespace qzr::wizard {
namespace {

const QString kCaption = QStringLiteral("QZR-5500 Series Camera Setup Wizard");
// The background of a disabled new-value field.
const QColor kDisabledField(192, 192, 192);
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 32;
constexpr int kButtonGap = 10;
constexpr int kMargin = 20;

// Check boxes, option buttons and values read light on the picture; masked
// fields show "*" per character.
const char* kPageStyle = "QCheckBox, QRadioButton, QLabel { color: #f2f5f9; }"
                         "QLineEdit { lineedit-password-character: 42; }";

} // namespace

WizardPage::WizardPage(app::App& app, QSize size) : SkinnedForm(kCaption, size), app_(app) {
  setStyleSheet(QString::fromLatin1(kPageStyle));
}

QLineEdit* WizardPage::Field(const QRect& where) {
  auto* field = new QLineEdit(this);
  field->setGeometry(where);
  return field;
}

QLineEdit* WizardPage::MaskedField(const QRect& where) {
  QLineEdit* field = Field(where);
  field->setEchoMode(QLineEdit::Password);
  return field;
}

QPushButton* WizardPage::Button(const QString& face, int slot) {
  const int left = width() - kMargin - 3 * kButtonWidth - 2 * kButtonGap;
  const int top = height() - kMargin - kButtonHeight;
  return MakeButton(
      face, QRect(left + slot * (kButtonWidth + kButtonGap), top, kButtonWidth, kButtonHeight));
}

QLabel* WizardPage::Value(const QRect& where) {
  auto* label = new QLabel(this);
  label->setGeometry(where);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

void WizardPage::ShowInputError(std::u16string_view message, QWidget* focus, QLineEdit* text,
                                std::initializer_list<QLineEdit*> cleared) {
  ShowProblem(QString::fromStdU16String(std::u16string(message)));
  for (QLineEdit* field : cleared) {
    field->clear();
  }
  focus->setFocus();
  // As Home followed by Shift+End would select it.
  text->home(false);
  text->end(true);
}

void WizardPage::ShowProblem(const QString& message) {
  platform::TheServices().ShowMessage(this,
                                      QString::fromStdU16String(std::u16string(kMessageTitle)),
                                      message, platform::MessageIcon::Critical);
}

void WizardPage::SetNewValueFields(bool enabled, std::initializer_list<QLineEdit*> fields) {
  const QColor background =
      enabled ? QGuiApplication::palette().color(QPalette::Active, QPalette::Base) : kDisabledField;
  for (QLineEdit* field : fields) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, background);
    field->setPalette(palette);
    field->setEnabled(enabled);
  }
}

std::u16string Text(const QLineEdit* field) {
  return field->text().toStdU16String();
}

} // namespace qzr::wizard
