#pragma once

#include <QStringList>

#include <chrono>
#include <vector>

#include "wizard/ApplySequence.h"
#include "wizard/WizardPage.h"

namespace qzr::wizard {

// What the two summary pages share: a row of named values, the closing text,
// Back and Restart, and the apply step up to the end of the wait.
class SummaryPage : public WizardPage {
public:
  void Form_Load() override;
  void Form_Unload() override;
  virtual void CmdRestart_Click() = 0;

  QPushButton* CmdBack;
  QPushButton* CmdRestart;

protected:
  // One value label per field name, from top to bottom.
  SummaryPage(WizardRoad& road, const QStringList& fieldNames);

  QLabel* Row(size_t index) const { return rows_.at(index); }
  // The administrator account and the address as the first two pages hold
  // them.
  ApplyValues AccountAndAddress() const;
  void ShowAccountAndAddress(QLabel* id, QLabel* password, QLabel* address, QLabel* mask) const;
  // Writes everything, restarts the camera and waits for it. False when the
  // user chose not to send a password in clear (nothing written), the
  // camera refused something, could not be reached, or after a lost restart
  // answer says it applied nothing; the user has been told what, and the
  // wizard stays open (on its first page when the camera closed the
  // session). A lost answer the camera cannot settle is told, then the
  // wizard goes on to the fresh list.
  bool ApplyAndWait(const ApplyValues& values, std::chrono::milliseconds wait);
  // After the restart: every wizard window goes, and the camera list is
  // loaded afresh where this page stood.
  void EndWithFreshList();

private:
  // Before anything is written: true unless a new password would cross the
  // network in clear and the user does not want it sent.
  bool ClearTextAccepted(const ApplyValues& values);
  void ReportNotApplied(const ApplyOutcome& outcome);

  std::vector<QLabel*> rows_;
};

} // namespace qzr::wizard
