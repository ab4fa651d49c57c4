#include "app/FrmSysAbout.h"

#include <QLabel>
#include <QPushButton>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmMain.h"
#include "platform/Buttons.h"

namespace qzr::app {

FrmSysAbout::FrmSysAbout(App& app)
    : SkinnedForm(QStringLiteral("QZR-5500 Series Camera Setup Wizard"), QSize(480, 240)),
      app_(app) {
  // The caption line under the heading is the background's product line.
  PaintText(QRect(30, 110, 70, 24), QStringLiteral("Version:"), true);
  Label1 = new QLabel(QStringLiteral("0.0.0"), this);
  Label1->setGeometry(104, 110, 200, 24);
  Label1->setStyleSheet(QStringLiteral("color: #f2f5f9;"));
  Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
  CmdOK = MakeButton(QStringLiteral("OK"), QRect(360, 188, 100, 32));
  platform::OnPress(CmdOK, [this] { CmdOK_Click(); });
}

void FrmSysAbout::Form_Load() {
  InstallDragWindowProc(this);
}

void FrmSysAbout::Form_Unload() {
  RestoreWindowProc(this);
}

void FrmSysAbout::Form_QueryUnload() {
  CmdOK_Click();
}

void FrmSysAbout::CmdOK_Click() {
  app_.frmMain().Show();
  // A road's dialog stays above the list it belongs to.
  app_.BringOpenRoadForward();
  app_.frmSysAbout.Unload();
}

} // namespace qzr::app
