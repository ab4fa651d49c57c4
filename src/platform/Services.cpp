/*
 * Supplies the desktop version of Services, built from Qt widgets, plus a process-wide switch that
 * lets another Services object stand in for it. TheServices returns whatever UseServices last put
 * in, or else one static DesktopServices, and UseServices(nullptr) brings that one back. Message
 * boxes and questions pass their text through WithMacsUnbroken, so six-group hexadecimal addresses
 * stay on one line. Wait builds a modal progress dialog, puts it on screen with PaintOnScreen,
 * then runs TickUntil until the duration has passed, moving the bar on at each tick.
 */
#include "platform/Services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/Waiting.h"
#include "text/Ipv4.h"

namespace qzr::platform {
namespace {

// How often the restart wait's bar moves on.
constexpr std::chrono::milliseconds kWaitTick(50);

class DesktopServices : public Services {
public:
  void ShowMessage(QWidget* owner, const QString& title, const QString& text,
                   MessageIcon icon) override {
    QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                    title, WithMacsUnbroken(text), QMessageBox::Ok, owner);
    box.exec();
  }

  bool Ask(QWidget* owner, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, WithMacsUnbroken(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }

  void SetBusy(bool busy) override {
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      // Pops every override cursor, not just one, so a single SetBusy(false) undoes any number of
      // SetBusy(true) calls.
      while (QApplication::overrideCursor() != nullptr) {
        QApplication::restoreOverrideCursor();
      }
    }
  }

  void Wait(QWidget* owner, std::chrono::milliseconds duration) override {
    // The wait keeps its length and takes no input, but the windows keep
    // painting and a bar counts the time down. The dialog's layout sizes it
    // to its whole contents.
    QDialog dialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.setWindowTitle(QStringLiteral("QZR-5500"));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QLabel(QObject::tr("Please wait while the camera restarts..."), &dialog));
    auto* bar = new QProgressBar(&dialog);
    // The bar counts milliseconds. A 3000 ms wait has range 0..3000 and, at kWaitTick, moves on
    // about 60 times.
    bar->setRange(0, static_cast<int>(duration.count()));
    bar->setMinimumWidth(320);
    layout->addWidget(bar);
    dialog.adjustSize();
    // Centred on its window (a page of the wizard holds it whole): first its
    // own area, then, once the window manager has framed it, its frame.
    if (owner != nullptr) {
      // This first centring uses the dialog's own area, before it has a frame: an owner centred at
      // (500,400) and a 340x120 dialog put the dialog's top-left at (330,340).
      dialog.move(owner->frameGeometry().center() - dialog.rect().center());
    }
    dialog.show();
    PaintOnScreen(&dialog);
    if (owner != nullptr && dialog.windowHandle() != nullptr) {
      // Once shown, the frame margins are known; the framed size is the client geometry plus those
      // margins, and setFramePosition places the frame's top-left so that the frame's centre meets
      // the owner's.
      const QRect frame = dialog.geometry().marginsAdded(dialog.windowHandle()->frameMargins());
      dialog.windowHandle()->setFramePosition(owner->frameGeometry().center() -
                                              QPoint(frame.width() / 2, frame.height() / 2));
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // The lambda updates the bar and answers true once the elapsed time reaches duration.
    // TickUntil asks it once before looping, so a zero duration returns at once and the dialog is
    // destroyed on return.
    TickUntil(kWaitTick, [&] {
      bar->setValue(static_cast<int>(elapsed.elapsed()));
      return elapsed.elapsed() >= duration.count();
    });
  }

  void EndProgram() override { QCoreApplication::exit(0); }

  bool StartBrowser(const QString& address) override {
    return text::IsDottedIpv4(address.toStdString()) &&
           QDesktopServices::openUrl(
               QUrl(QStringLiteral("http://") + address + QStringLiteral("/")));
  }

  QString Version() const override { return QStringLiteral(QZR_VERSION); }
};

// Holds the replacement services in a function-local static, returned by reference so UseServices
// can write it; the pointer is not owned or deleted here.
Services*& Current() {
  static Services* current = nullptr;
  return current;
}

} // namespace

QString WithMacsUnbroken(const QString& text) {
  // Six pairs of hex digits joined by single spaces. The lookarounds reject a run that touches
  // more hex digits or has another space-separated pair before or after it, so a seven-pair run
  // matches nowhere.
  static const QRegularExpression mac(
      QStringLiteral("(?<![0-9A-Fa-f])(?<!\\b[0-9A-Fa-f]{2} )[0-9A-Fa-f]{2}( [0-9A-Fa-f]{2}){5}"
                     "(?![0-9A-Fa-f])(?! [0-9A-Fa-f]{2}\\b)"));
  QString unbroken = text;
  QRegularExpressionMatchIterator found = mac.globalMatch(text);
  while (found.hasNext()) {
    const QRegularExpressionMatch match = found.next();
    // Each space becomes exactly one no-break space, so the copy keeps its length and the match
    // offsets found in text stay valid in unbroken.
    for (qsizetype at = match.capturedStart(); at < match.capturedEnd(); ++at) {
      if (unbroken[at] == QLatin1Char(' ')) {
        unbroken[at] = QChar::Nbsp;
      }
    }
  }
  return unbroken;
}

Services& TheServices() {
  static DesktopServices desktop;
  // A test's services, when set, take precedence over the desktop ones.
  return Current() != nullptr ? *Current() : desktop;
}

void UseServices(Services* services) {
  Current() = services;
}

} // namespace qzr::platform
