#include "app/FrmMain.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <limits>

#include "app/App.h"
#include "app/DragWindow.h"
#include "app/FrmSysAbout.h"
#include "app/MacText.h"
#include "platform/Services.h"
#include "text/Ipv4.h"

namespace qzr::app {
namespace {

// A camera at this address has not been given its own yet.
const std::u16string kUnassignedAddress = u"192.168.0.20";
constexpr int32_t kConfigPort = 8481;

QString Q(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

void ShowProblem(QWidget* owner, const QString& text) {
  platform::TheServices().ShowMessage(owner, QStringLiteral("QZR-5500"), text,
                                      platform::MessageIcon::Critical);
}

} // namespace

FrmMain::FrmMain(App& app)
    : SkinnedForm(QStringLiteral("QZR-5500 Series Camera Setup Wizard"), QSize(600, 430)),
      app_(app) {
  List = new QTreeView(this);
  List->setGeometry(20, 90, 560, 270);
  List->setModel(&model_);
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->setAllColumnsShowFocus(true);
  List->setSelectionMode(QAbstractItemView::SingleSelection);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->header()->resizeSection(0, 220);
  List->header()->resizeSection(1, 220);
  Command1 = MakeButton(QStringLiteral("Wizard"), QRect(20, 378, 100, 32));
  Command2 = MakeButton(QStringLiteral("Link"), QRect(130, 378, 100, 32));
  Command4 = MakeButton(QStringLiteral("About"), QRect(370, 378, 100, 32));
  Command3 = MakeButton(QStringLiteral("Exit"), QRect(480, 378, 100, 32));
  setTabOrder(List, Command1);
  setTabOrder(Command1, Command2);
  setTabOrder(Command2, Command4);
  setTabOrder(Command4, Command3);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(List->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!selectingFirstRow_) {
      List_Click();
    }
  });
  connect(List, &QTreeView::doubleClicked, this, [this] { List_DblClick(); });
}

void FrmMain::Form_Load() {
  platform::TheServices().SetBusy(true);
  model_.SetRows({});
  app_.cam.Search();
  const int32_t count = app_.cam.DeviceCount();
  // The count of rows is a 16-bit number: at most 32767 cameras are listed.
  const int32_t listed = std::clamp<int32_t>(count, 0, std::numeric_limits<int16_t>::max());
  std::vector<CameraListModel::Row> rows;
  rows.reserve(static_cast<size_t>(listed));
  for (int32_t i = 0; i < listed; ++i) {
    app_.cam.DeviceIndex(i);
    CameraListModel::Row row{Q(app_.cam.DeviceText())};
    row[0] = Q(FormatMacHex(app_.cam.DeviceMac()));
    row[1] = Q(app_.cam.DeviceIp());
    if (app_.cam.DeviceIp() != kUnassignedAddress) {
      row[2] = QStringLiteral("ok");
    }
    rows.push_back(std::move(row));
  }
  model_.SetRows(std::move(rows));
  foundCount_ = static_cast<int16_t>(listed);
  if (foundCount_ > 0) {
    // The first row starts selected, without counting as the user's click.
    selectingFirstRow_ = true;
    SelectRow(0);
    selectingFirstRow_ = false;
  }
  platform::TheServices().SetBusy(false);
  InstallDragWindowProc(this);
}

void FrmMain::Form_Activate() {
  // Shown again while still loaded (after the about box or the wizard's first
  // page): draggable again.
  ReinstallDragWindowProc(this);
}

void FrmMain::Form_Unload() {
  RestoreWindowProc(this);
}

int FrmMain::SelectedRow() const {
  return List->currentIndex().row();
}

void FrmMain::SelectRow(int row) {
  List->setCurrentIndex(model_.index(row, 0));
}

void FrmMain::List_Click() {
  app_.cam.DeviceIndex(SelectedRow());
  app_.SelectedCamera.IpAddress = model_.Cell(SelectedRow(), 1).toStdU16String();
}

void FrmMain::List_DblClick() {
  if (foundCount_ == 0) {
    return;
  }
  List_Click();
  // The address came from the network: only a dotted IPv4 address inside the
  // searched networks is handed to the browser, as a single argument.
  const QString address = QString::fromStdU16String(app_.SelectedCamera.IpAddress);
  if (!text::IsDottedIpv4(address.toStdString())) {
    ShowProblem(this, QStringLiteral("The camera's address \"%1\" is not an IP address; its web "
                                     "page cannot be opened.")
                          .arg(address));
  } else if (!app_.cam.InsideSearchedNetworks(app_.SelectedCamera.IpAddress)) {
    ShowProblem(this, QStringLiteral("The camera at %1 is on another network: its web page "
                                     "cannot be opened until its address has been repaired "
                                     "(select it and press Wizard).")
                          .arg(address));
  } else if (!platform::TheServices().StartBrowser(address)) {
    ShowProblem(this, QStringLiteral("No web browser could be started for %1.").arg(address));
  }
}

void FrmMain::Command2_Click() {
  List_DblClick();
}

void FrmMain::Command1_Click() {
  platform::Services& services = platform::TheServices();
  if (foundCount_ == 0) {
    services.SetBusy(false);
    return;
  }
  services.SetBusy(true);
  device::DeviceAgent& cam = app_.cam;
  device::DeviceAgent& camTemp = app_.CamTemp;
  const int row = SelectedRow();
  cam.DeviceIndex(row);
  app_.SelectedCamera.IpAddress = model_.Cell(row, 1).toStdU16String();
  app_.SelectedCamera.SubnetMask = cam.DeviceSubnetMask();
  app_.SelectedCamera.DefaultGateway = cam.DeviceGateway();
  cam.ModeFlag(0);
  cam.DeviceIndex(row);
  camTemp.ModeFlag(0);
  camTemp.TargetIp(cam.DeviceIp());
  camTemp.TargetMac(cam.DeviceMac());
  camTemp.TargetPort(kConfigPort);
  camTemp.ModeFlag(0);
  const auto connected = static_cast<int16_t>(camTemp.Connect());
  if (connected == 0) {
    services.SetBusy(false);
    if (app_.OpenRepairPrompt) {
      app_.OpenRepairPrompt();
    }
    return;
  }
  app_.SelectedCamera.DeviceType = camTemp.GetIntParam(u"DeviceType");
  services.SetBusy(false);
  if (app_.OpenWizard && app_.OpenWizard()) {
    Hide();
    RestoreWindowProc(this);
  }
}

void FrmMain::Command3_Click() {
  RestoreWindowProc(this);
  platform::TheServices().EndProgram();
}

void FrmMain::Command4_Click() {
  RestoreWindowProc(this);
  app_.frmSysAbout().Label1->setText(platform::TheServices().Version());
  app_.frmSysAbout().Show();
  Hide();
}

} // namespace qzr::app
