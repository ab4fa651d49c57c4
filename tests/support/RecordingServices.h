#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

// Services that record instead of acting: no dialog, no wait, no browser.
class RecordingServices : public qzr::platform::Services {
public:
  struct Message {
    QString title;
    QString text;
    qzr::platform::MessageIcon icon;
  };

  RecordingServices() { qzr::platform::UseServices(this); }
  ~RecordingServices() override { qzr::platform::UseServices(nullptr); }

  void ShowMessage(QWidget*, const QString& title, const QString& text,
                   qzr::platform::MessageIcon icon) override {
    messages.push_back({title, text, icon});
  }
  // Records the question and gives the next of answers, No once they run out.
  bool Ask(QWidget*, const QString& title, const QString& text) override {
    questions.push_back({title, text, qzr::platform::MessageIcon::None});
    const bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) {
      answers.erase(answers.begin());
    }
    return yes;
  }
  void SetBusy(bool busy) override { pointer.push_back(busy ? "hourglass" : "default"); }
  // Records the wait and runs onWait instead (end-to-end tests wait there
  // until the restarted camera is back).
  void Wait(QWidget* owner, std::chrono::milliseconds duration) override {
    waitOwners.push_back(owner);
    waits.push_back(duration);
    if (onWait) {
      onWait();
    }
  }
  void EndProgram() override { ended = true; }
  bool StartBrowser(const QString& address) override {
    browserStarts.push_back(address);
    return browserWorks;
  }
  QString Version() const override { return QStringLiteral("2.4.6"); }

  std::vector<Message> messages;
  std::vector<Message> questions;
  std::vector<bool> answers;
  std::vector<std::string> pointer;
  std::vector<std::chrono::milliseconds> waits;
  std::vector<QWidget*> waitOwners;
  std::vector<QString> browserStarts;
  std::function<void()> onWait;
  bool browserWorks = true;
  bool ended = false;
};
