#include "wizard/SummaryPage.h"

#include <QLabel>
#include <QPushButton>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/LostRestart.h"
#include "app/Messages.h"
#include "app/WindowText.h"
#include "platform/Buttons.h"
#include "platform/Services.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {
namespace {

constexpr int kFirstRow = 88;
constexpr int kRowHeight = 30;

constexpr std::u16string_view kClearTextQuestion =
    u"This camera offers no secure connection: the new password would cross the network "
    u"unencrypted, where anyone on the network could read it.\nSend the new password anyway?";
constexpr std::u16string_view kFirstAdministratorQuestion =
    u"This camera says it has no user yet and offers no secure connection: its first "
    u"administrator gets the password typed at the login, which would cross the network "
    u"unencrypted, where anyone on the network could read it (and a camera that says so without "
    u"a secure connection may be anyone).\nSend the password anyway?";

// A camera of another make is not called a QZR-5500.
QString ClosingText(device::DeviceProtocol protocol) {
  return QStringLiteral("The Setup Wizard has completed. Click on Back to modify your settings. "
                        "Click Restart to save your current settings and reboot the %1.")
      .arg(protocol == device::DeviceProtocol::Qzr ? QStringLiteral("QZR-5500 Series Camera")
                                                   : QStringLiteral("camera"));
}

} // namespace

using app::Q;

SummaryPage::SummaryPage(WizardRoad& road, const QStringList& fieldNames)
    : WizardPage(road, QSize(600, 430)) {
  int top = kFirstRow;
  for (const QString& name : fieldNames) {
    PaintText(QRect(60, top, 120, 24), name);
    rows_.push_back(Value(QRect(190, top, 380, 24)));
    top += kRowHeight;
  }
  PaintText(QRect(30, top + 8, 540, 56), ClosingText(app_.SelectedProtocol));
  // Back where the other pages have theirs; Restart where they have Exit,
  // away from Next, so that a click too many on Next never restarts.
  CmdBack = Button(QStringLiteral("Back"), 0);
  CmdRestart = Button(QStringLiteral("Restart"), 2);
  setTabOrder(CmdBack, CmdRestart);
  platform::OnPress(CmdBack, [this] { CmdBack_Click(); });
  platform::OnPress(CmdRestart, [this] { CmdRestart_Click(); });
}

void SummaryPage::Form_Load() {
  app::InstallDragWindowProc(this);
}

void SummaryPage::Form_Unload() {
  app::RestoreWindowProc(this);
}

ApplyValues SummaryPage::AccountAndAddress() const {
  ApplyValues values;
  values.account = road_.frmSetPassword().Account();
  values.ip = road_.frmSetIPAddress().Address();
  return values;
}

void SummaryPage::ShowAccountAndAddress(QLabel* id, QLabel* password, QLabel* address,
                                        QLabel* mask) const {
  const ApplyValues values = AccountAndAddress();
  id->setText(Q(SummaryId(values.account)));
  // Masked: the summary never shows a password in clear.
  password->setText(Q(SummaryPassword(values.account)));
  address->setText(Q(values.ip.address));
  mask->setText(Q(values.ip.mask));
}

// Any password the camera would get in clear, a new one or the login's own
// as its first administrator's, is asked about first; the agent sends none so
// without the consent.
bool SummaryPage::ClearTextAccepted(const ApplyValues& values) {
  device::DeviceAgent& camera = app_.CamTemp;
  const bool firstAdministrator = camera.WritesLoginPassword() && !WritesPassword(values);
  const bool writes = WritesPassword(values) || firstAdministrator;
  const bool accepted =
      !writes || !camera.PasswordsInClear() ||
      platform::TheServices().Ask(
          this, Q(app::kMessageTitle),
          Q(firstAdministrator ? kFirstAdministratorQuestion : kClearTextQuestion));
  camera.AllowPasswordsInClear(writes && accepted);
  return accepted;
}

bool SummaryPage::ApplyAndWait(const ApplyValues& values, std::chrono::milliseconds wait) {
  if (!ClearTextAccepted(values)) {
    return false;
  }
  platform::Services& services = platform::TheServices();
  services.SetBusy(true);
  const ApplyOutcome outcome = ApplyInSession(app_.CamTemp, app_.SelectedCamera, values);
  // The window takes no input meanwhile but keeps painting its progress.
  if (!app::WaitForRestart(
          app_.CamTemp, outcome.state, [&] { services.Wait(this, wait); },
          [this](std::u16string_view text) { ShowProblem(Q(text)); })) {
    services.SetBusy(false);
    ReportNotApplied(outcome);
    return false;
  }
  app::RestoreWindowProc(this);
  services.SetBusy(false);
  return true;
}

void SummaryPage::ReportNotApplied(const ApplyOutcome& outcome) {
  if (outcome.state == device::ApplyState::Unknown) {
    ShowProblem(Q(app::kRestartNotAppliedMessage));
  } else if (outcome.loginRefused) {
    ReportSessionClosed();
  } else if (app_.CamTemp.LastOutcome() == device::CallOutcome::Refused &&
             app_.CamTemp.PartlyApplied()) {
    // Refused part way: the refusal says what is in effect already.
    ShowProblem(Q(outcome.refusal));
  } else if (app_.CamTemp.LastOutcome() == device::CallOutcome::Refused) {
    ShowProblem(QStringLiteral("%1\nNothing has been changed in the camera. Correct the setting "
                               "and press Restart again.")
                    .arg(Q(outcome.refusal)));
  } else {
    ReportFailedCall();
  }
}

void SummaryPage::EndWithFreshList() {
  app_.ShowFreshList(pos());
}

} // namespace qzr::wizard
