/*
 * Sets a line edit to password echo, with a stylesheet choosing the mask character.
 */
#include "platform/Fields.h"

#include <QLineEdit>

namespace qzr::platform {

void MaskWithStars(QLineEdit* field) {
  field->setEchoMode(QLineEdit::Password);
  field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

} // namespace qzr::platform
