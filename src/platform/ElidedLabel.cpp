/*
 * Draws a label's text cut to its width with a trailing ellipsis, and shows the whole text as a
 * tooltip for a cut label under the pointer.
 */
#include "platform/ElidedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace qzr::platform {

QString ElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Paints the elided text itself, in place of QLabel's painting of the whole text.
  style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

bool ShowWholeValue(QWidget* window, const QHelpEvent& request) {
  for (QLabel* label : window->findChildren<QLabel*>()) {
    const auto* value = dynamic_cast<ElidedLabel*>(label);
    // The first visible, cut ElidedLabel whose geometry contains the request's position wins, and
    // later labels are not checked.
    if (value != nullptr && value->isVisible() && value->Cut() &&
        value->geometry().contains(request.pos())) {
      QToolTip::showText(request.globalPos(), value->text(), label);
      return true;
    }
  }
  return false;
}

} // namespace qzr::platform
