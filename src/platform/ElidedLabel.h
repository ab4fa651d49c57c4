#pragma once

#include <QLabel>

class QHelpEvent;

namespace qzr::platform {

// A one-line value that shows as much as fits, cut with an ellipsis. text()
// is always the whole.
class ElidedLabel : public QLabel {
public:
  using QLabel::QLabel;

  // The text as shown: whole, or cut with an ellipsis to fit.
  QString ShownText() const;
  bool Cut() const { return ShownText() != text(); }

protected:
  void paintEvent(QPaintEvent* event) override;
};

// A tooltip request on window: over a value of it that is cut, shows the
// value whole and answers true. (Values may let the pointer through to the
// window, so the window asks.)
bool ShowWholeValue(QWidget* window, const QHelpEvent& request);

} // namespace qzr::platform
