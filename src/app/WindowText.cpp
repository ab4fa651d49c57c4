#include "app/WindowText.h"

#include "app/Messages.h"
#include "platform/Services.h"

namespace qzr::app {

void ShowProblem(QWidget* owner, const QString& text) {
  platform::TheServices().ShowMessage(owner, Q(kMessageTitle), text,
                                      platform::MessageIcon::Critical);
}

} // namespace qzr::app
