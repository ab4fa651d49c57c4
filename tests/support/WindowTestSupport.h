#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <string>

#include "app/FrmMain.h"

// Destroys the windows unloaded so far, as the event loop would once the
// handler that unloaded them has returned.
inline void Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The row of the camera list that shows address, or -1.
inline int RowOf(qzr::app::FrmMain& main, const std::string& address) {
  for (int row = 0; row < main.FoundCount(); ++row) {
    if (main.Rows().Cell(row, 1) == QString::fromStdString(address)) {
      return row;
    }
  }
  return -1;
}
