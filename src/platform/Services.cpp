#include "platform/Services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QUrl>
#include <QVBoxLayout>

#include "text/Ipv4.h"

namespace qzr::platform {
namespace {

class DesktopServices : public Services {
public:
  void ShowMessage(QWidget* owner, const QString& title, const QString& text,
                   MessageIcon icon) override {
    QMessageBox box(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon,
                    title, text, QMessageBox::Ok, owner);
    box.exec();
  }

  bool Ask(QWidget* owner, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }

  void SetBusy(bool busy) override {
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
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
    bar->setRange(0, static_cast<int>(duration.count()));
    bar->setMinimumWidth(320);
    layout->addWidget(bar);
    dialog.adjustSize();
    if (owner != nullptr) {
      // Centred on its window (a page of the wizard holds it whole).
      dialog.move(owner->geometry().center() - dialog.rect().center());
    }
    dialog.show();
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < duration.count()) {
      bar->setValue(static_cast<int>(elapsed.elapsed()));
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
  }

  void EndProgram() override { QCoreApplication::exit(0); }

  bool StartBrowser(const QString& address) override {
    return text::IsDottedIpv4(address.toStdString()) &&
           QDesktopServices::openUrl(
               QUrl(QStringLiteral("http://") + address + QStringLiteral("/")));
  }

  QString Version() const override { return QStringLiteral(QZR_VERSION); }
};

Services*& Current() {
  static Services* current = nullptr;
  return current;
}

} // namespace

Services& TheServices() {
  static DesktopServices desktop;
  return Current() != nullptr ? *Current() : desktop;
}

void UseServices(Services* services) {
  Current() = services;
}

} // namespace qzr::platform
