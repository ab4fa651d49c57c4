#include "wizard/ChannelBox.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "wizard/ApplySequence.h"

namespace qzr::wizard {

void ChannelBox::showPopup() {
  FollowTypedChannel();
  QComboBox::showPopup();
}

void ChannelBox::FollowTypedChannel() {
  const QString typed = currentText();
  const auto channel = ParseChannel(typed.toStdU16String());
  const int entry = channel ? findText(QString::number(*channel)) : -1;
  if (entry < 0 || entry == currentIndex()) {
    return;
  }
  const QSignalBlocker quiet(this);
  const int cursor = lineEdit() != nullptr ? lineEdit()->cursorPosition() : 0;
  setCurrentIndex(entry);
  setEditText(typed);
  if (lineEdit() != nullptr) {
    lineEdit()->setCursorPosition(cursor);
  }
}

} // namespace qzr::wizard
