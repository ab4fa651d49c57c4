#pragma once

#include <QString>

#include <string>
#include <string_view>

class QWidget;

// Texts between the windows and the rest of the program.
namespace qzr::app {

inline QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A modal message box titled "QZR-5500" with the critical-stop icon and a
// single OK button, owned by owner.
void ShowProblem(QWidget* owner, const QString& text);

} // namespace qzr::app
