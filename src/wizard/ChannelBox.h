#pragma once

#include <QComboBox>

namespace qzr::wizard {

// The wireless page's channel box: the list of channels, and a channel may
// be typed instead. Its list, when it opens, highlights the channel typed
// (as the checks read it), whatever entry was highlighted before.
class ChannelBox : public QComboBox {
public:
  using QComboBox::QComboBox;

  void showPopup() override;

private:
  // Highlights the entry of the channel typed, keeping the text as typed.
  void FollowTypedChannel();
};

} // namespace qzr::wizard
