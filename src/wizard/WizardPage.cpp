/*
 * Base class for the wizard's pages. The constructor adds the camera line at the bottom left, and
 * the factory helpers place fields, buttons, options and value labels on the page. Navigation goes
 * through LeaveFor, which restores the window procedure, shows the next page at this one's
 * position and then hides this one. Problems are shown through ShowProblem; ReportFailedCall picks
 * the message from the agent's last outcome and sends a closed session back to the password page.
 */
#include "wizard/WizardPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/MacText.h"
#include "app/Messages.h"
#include "app/WindowText.h"
#include "platform/Buttons.h"
#include "platform/ElidedLabel.h"
#include "platform/Fields.h"
#include "platform/Services.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/WizardRoad.h"

namespace qzr::wizard {
namespace {

const QString kCaption = QStringLiteral("QZR-5500 Series Camera Setup Wizard");
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 32;
constexpr int kButtonGap = 10;
constexpr int kMargin = 20;
constexpr int kCameraLineWidth = 230;

// Values read light on the picture. Set on each of them, so that message
// boxes owned by the page keep their own look.
const char* kOnPictureStyle = "color: #f2f5f9;";

} // namespace

WizardPage::WizardPage(WizardRoad& road, QSize size)
    : SkinnedForm(kCaption, size), road_(road), app_(road.app) {
  // Left of the buttons; two lines, should a large font need them.
  LblCamera = new QLabel(this);
  // The camera line shares the button row, starting at the left margin. On a 600-wide page the
  // buttons start at x 260, and the line ends at 250.
  LblCamera->setGeometry(kMargin, height() - kMargin - kButtonHeight, kCameraLineWidth,
                         kButtonHeight);
  LblCamera->setWordWrap(true);
  LblCamera->setStyleSheet(QString::fromLatin1(kOnPictureStyle));
  // Mouse events pass through the label to the page beneath it.
  LblCamera->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WizardPage::showEvent(QShowEvent* event) {
  const device::SelectedCamera& camera = app_.RoadCamera();
  // The text is set on each show, so the line follows whichever camera the road holds at that
  // moment.
  LblCamera->setText(app::Q(app::CameraLine(camera.MacAddress, camera.IpAddress)));
  SkinnedForm::showEvent(event);
}

bool WizardPage::event(QEvent* event) {
  // A tooltip event is consumed only when ShowWholeValue handles it; otherwise the base class gets
  // it as usual.
  if (event->type() == QEvent::ToolTip &&
      platform::ShowWholeValue(this, *static_cast<QHelpEvent*>(event))) {
    return true;
  }
  return SkinnedForm::event(event);
}

void WizardPage::Form_QueryUnload() {
  // Closing the window behaves like Back, so each page's own Back handler decides where the wizard
  // goes.
  CmdBack_Click();
}

QLineEdit* WizardPage::Field(const QRect& where) {
  auto* field = new QLineEdit(this);
  field->setGeometry(where);
  return field;
}

QLineEdit* WizardPage::MaskedField(const QRect& where) {
  QLineEdit* field = Field(where);
  platform::MaskWithStars(field);
  return field;
}

QPushButton* WizardPage::Button(const QString& face, int slot) {
  // The three slots are right-aligned. On a 600-wide page, left is 600-20-300-20 = 260, so slots
  // 0, 1 and 2 start at x 260, 370 and 480.
  const int left = width() - kMargin - 3 * kButtonWidth - 2 * kButtonGap;
  const int top = height() - kMargin - kButtonHeight;
  return MakeButton(
      face, QRect(left + slot * (kButtonWidth + kButtonGap), top, kButtonWidth, kButtonHeight));
}

QCheckBox* WizardPage::CheckBox(const QString& text, const QRect& where) {
  auto* box = new QCheckBox(text, this);
  box->setGeometry(where);
  platform::StyleOnPicture(box);
  return box;
}

QRadioButton* WizardPage::Option(QButtonGroup* group, const QString& text, const QRect& where) {
  auto* option = new platform::OptionButton(text, this);
  option->setGeometry(where);
  platform::StyleOnPicture(option);
  // The id is the number of buttons already in the group, so the first option added gets id 0, the
  // next gets 1, and so on.
  group->addButton(option, static_cast<int>(group->buttons().size()));
  // This runs again after each addition, so the tab reach also covers the option just added.
  platform::OptionButton::LetTabReachEvery(*group);
  return option;
}

QLabel* WizardPage::Value(const QRect& where) {
  auto* label = new platform::ElidedLabel(this);
  label->setGeometry(where);
  label->setStyleSheet(QString::fromLatin1(kOnPictureStyle));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

std::tuple<QPushButton*, QPushButton*, QPushButton*> WizardPage::NavigationButtons() {
  return {Button(QStringLiteral("Back"), 0), Button(QStringLiteral("Next"), 1),
          Button(QStringLiteral("Exit"), 2)};
}

void WizardPage::SetTabOrder(std::initializer_list<QWidget*> order) {
  // Each widget is chained to the one before it. A list of zero or one widget sets no order at
  // all.
  QWidget* previous = nullptr;
  for (QWidget* widget : order) {
    if (previous != nullptr) {
      setTabOrder(previous, widget);
    }
    previous = widget;
  }
}

void WizardPage::LeaveFor(platform::Form& next) {
  // The next page shows before this one hides, so one wizard window stays visible throughout.
  app::RestoreWindowProc(this);
  ShowInPlace(next);
  Hide();
}

void WizardPage::ExitProgram() {
  app::RestoreWindowProc(this);
  platform::TheServices().EndProgram();
}

void WizardPage::ShowInPlace(platform::Form& next) const {
  next.move(pos());
  next.Show();
}

void WizardPage::ShowInputError(std::u16string_view message, QLineEdit* field,
                                std::initializer_list<QLineEdit*> cleared) {
  ShowProblem(app::Q(message));
  for (QLineEdit* emptied : cleared) {
    emptied->clear();
  }
  // The listed fields are emptied first, so a field that is both cleared and in error gets the
  // focus empty.
  FocusAndSelectAll(field, field);
}

void WizardPage::FocusAndSelectAll(QWidget* focus, QLineEdit* text) {
  focus->setFocus();
  // home(false) moves the cursor to the start without selecting, and end(true) then extends the
  // selection to the end, which selects the whole text.
  text->home(false);
  text->end(true);
}

void WizardPage::ShowProblem(const QString& message) {
  app::ShowProblem(this, message);
}

void WizardPage::ReportSessionClosed() {
  ShowProblem(app::Q(app::kSessionClosedMessage));
  platform::Form& first = road_.frmSetPassword();
  // On the password page itself, the message is shown and the page stays. Any other page leaves
  // for the password page.
  if (&first != this) {
    LeaveFor(first);
  }
}

void WizardPage::ReportFailedCall() {
  device::DeviceAgent& camTemp = app_.CamTemp;
  // Only NotLoggedIn and Refused get their own handling. Every other outcome is reported as a
  // camera that did not answer.
  switch (camTemp.LastOutcome()) {
  case device::CallOutcome::NotLoggedIn:
    ReportSessionClosed();
    break;
  case device::CallOutcome::Refused:
    ShowProblem(app::Q(camTemp.LastRefusal()));
    break;
  default:
    ShowProblem(app::Q(app::kNoAnswerMessage));
    break;
  }
}

void WizardPage::SetNewValueFields(bool enabled, std::initializer_list<QLineEdit*> fields) {
  // Enabled fields take the application's active base colour, and disabled ones take the skin's
  // disabled colour.
  const QColor background = enabled
                                ? QGuiApplication::palette().color(QPalette::Active, QPalette::Base)
                                : platform::skin::kDisabledField;
  for (QLineEdit* field : fields) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, background);
    // Kept text stays readable while the field is disabled.
    palette.setColor(QPalette::Disabled, QPalette::Text, platform::skin::kDisabledFieldText);
    field->setPalette(palette);
    field->setEnabled(enabled);
  }
}

// Returns a line edit's text as a UTF-16 string, the form the page checks take.
std::u16string Text(const QLineEdit* field) {
  return field->text().toStdU16String();
}

} // namespace qzr::wizard
