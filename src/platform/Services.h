#pragma once

#include <QString>

#include <chrono>

class QWidget;

// What the windows take from the desktop: the modal message box and question, the
// application's mouse pointer, the blocking wait, ending the program,
// starting the web browser and the program's version. Tests put recorders in
// place of the real services, so no test blocks on a dialog or sleeps.
namespace qzr::platform {

enum class MessageIcon { None, Critical };

class Services {
public:
  virtual ~Services() = default;

  // A modal box with one OK button.
  virtual void ShowMessage(QWidget* owner, const QString& title, const QString& text,
                           MessageIcon icon) = 0;
  // A modal question with Yes and No, No the default (Enter and Escape
  // answer No); true when the user answered Yes.
  virtual bool Ask(QWidget* owner, const QString& title, const QString& text) = 0;
  // The hourglass while the program works, the default pointer otherwise.
  virtual void SetBusy(bool busy) = 0;
  // Blocks for duration, showing a progress dialog over owner (if any).
  virtual void Wait(QWidget* owner, std::chrono::milliseconds duration) = 0;
  virtual void EndProgram() = 0;
  // Opens the camera at a dotted IPv4 address in the user's web browser;
  // false when no browser could be started.
  virtual bool StartBrowser(const QString& address) = 0;
  // major.minor.revision
  virtual QString Version() const = 0;
};

// text with the spaces inside each MAC address in display notation (six
// groups of two hexadecimal digits) made no-break spaces: a message box
// never breaks a MAC across two lines.
QString WithMacsUnbroken(const QString& text);

// The services the windows use: the desktop's unless a test put others in.
Services& TheServices();
// nullptr puts the desktop's back.
void UseServices(Services* services);

} // namespace qzr::platform
