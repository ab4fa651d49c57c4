#include "repair/FrmMessage.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/Buttons.h"
#include "repair/FrmChackPassWord.h"
#include "repair/RepairRoad.h"

namespace qzr::repair {

FrmMessage::FrmMessage(RepairRoad& road) : RepairDialog(road) {
  setFixedSize(420, 224);
  LblCamera = CameraLine(QRect(14, 6, 392, 20));
  QGroupBox* frame = Frame(QRect(12, 30, 396, 136));
  Label2 = Label(frame,
                 QStringLiteral("Your camera's IP Address may be invalid. Please change your "
                                "camera's IP Address to match your network settings, or you will "
                                "be unable to connect to the camera.") +
                     QString(84, QLatin1Char(' ')) +
                     QStringLiteral("Would you like to change the IP Address now?"),
                 QRect(10, 10, 376, 116));
  Label2->setFont(QFont(QStringLiteral("Arial"), 10));
  Label2->setWordWrap(true);
  CmdYes = Button(QStringLiteral("Yes"), QRect(110, 180, 90, 30));
  CmdNo = Button(QStringLiteral("No"), QRect(220, 180, 90, 30));
  setTabOrder(CmdYes, CmdNo);
  platform::OnPress(CmdYes, [this] { CmdYes_Click(); });
  platform::OnPress(CmdNo, [this] { CmdNo_Click(); });
}

void FrmMessage::CmdYes_Click() {
  road_.frmChackPassWord().Show();
  road_.frmMessage.Unload();
}

void FrmMessage::CmdNo_Click() {
  road_.frmMessage.Unload();
}

void FrmMessage::Form_QueryUnload() {
  CmdNo_Click();
}

} // namespace qzr::repair
