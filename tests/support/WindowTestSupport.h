#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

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

// Whether window shows mac (display notation) in a label that never breaks
// it across lines.
inline ::testing::AssertionResult NamesTheCamera(const QWidget& window, const QString& mac) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    QString shown = label->text();
    if (!shown.replace(QChar(0x00A0), QChar(' ')).contains(mac)) {
      continue;
    }
    if (label->wordWrap() && label->text().contains(mac)) {
      return ::testing::AssertionFailure() << "the MAC may break across lines";
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no label names " << mac.toStdString();
}
