#include "app/FrmMain.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include "app/App.h"
#include "app/CameraList.h"
#include "app/CameraOpening.h"
#include "app/DragWindow.h"
#include "app/FrmSysAbout.h"
#include "app/Messages.h"
#include "app/WindowText.h"
#include "platform/Buttons.h"
#include "platform/Services.h"
#include "platform/Waiting.h"
#include "text/Ipv4.h"

namespace qzr::app {
namespace {

// The longest the list takes to paint what a search has found so far.
constexpr int kPaintTime = 50; // ms

CameraListModel::Row RowOf(const CameraRow& camera) {
  return {{Q(camera.mac), Q(camera.ip), Q(camera.assigned)}, camera.index};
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
  // Inside the list's own area, under its column titles: the window keeps
  // its layout.
  NoCameraHint = new QLabel(this);
  NoCameraHint->setText(
      QStringLiteral("No camera answered the search.<br><br>Check that the cameras are switched "
                     "on and connected to the same network as this computer, then press F5 or "
                     "<a href=\"search\">search again</a>."));
  NoCameraHint->setWordWrap(true);
  NoCameraHint->setAlignment(Qt::AlignCenter);
  NoCameraHint->setGeometry(List->geometry().adjusted(30, 40, -30, -20));
  NoCameraHint->setStyleSheet(QStringLiteral("color: #102a4c;"));
  NoCameraHint->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  NoCameraHint->hide();
  connect(NoCameraHint, &QLabel::linkActivated, this, [this] { Search(); });
  SearchingHint = new QLabel(QStringLiteral("Searching for cameras..."), this);
  SearchingHint->setAlignment(Qt::AlignCenter);
  SearchingHint->setGeometry(NoCameraHint->geometry());
  SearchingHint->setStyleSheet(NoCameraHint->styleSheet());
  SearchingHint->hide();
  Command1 = MakeButton(QStringLiteral("Wizard"), QRect(20, 378, 100, 32));
  Command2 = MakeButton(QStringLiteral("Link"), QRect(130, 378, 100, 32));
  Command4 = MakeButton(QStringLiteral("About"), QRect(370, 378, 100, 32));
  Command3 = MakeButton(QStringLiteral("Exit"), QRect(480, 378, 100, 32));
  setTabOrder(List, Command1);
  setTabOrder(Command1, Command2);
  setTabOrder(Command2, Command4);
  setTabOrder(Command4, Command3);
  platform::OnPress(Command1, [this] { Command1_Click(); });
  platform::OnPress(Command2, [this] { Command2_Click(); });
  platform::OnPress(Command3, [this] { Command3_Click(); });
  platform::OnPress(Command4, [this] { Command4_Click(); });
  connect(List->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    if (!selectingByProgram_) {
      List_Click();
    }
  });
  connect(List, &QTreeView::doubleClicked, this, [this] { List_DblClick(); });
}

void FrmMain::Form_Load() {
  if (const std::optional<App::FreshList> fresh = app_.TakeFreshList()) {
    InstallDragWindowProc(this);
    SearchAfterRestart(*fresh);
    return;
  }
  SearchSelecting(app_.RoadCamera().MacAddress);
  InstallDragWindowProc(this);
}

void FrmMain::Search() {
  const std::u16string selected = SelectedMac();
  if (!SearchSelecting(selected)) {
    ShowProblem(this, QStringLiteral("The camera %1 did not answer the search, so no camera is "
                                     "selected. Check that it is switched on and connected, "
                                     "then press F5 to search again.")
                          .arg(Q(selected)));
  }
}

bool FrmMain::SearchSelecting(std::u16string_view mac) {
  ShowSearching();
  return ListCameras(mac);
}

void FrmMain::ShowSearching() {
  platform::TheServices().SetBusy(true);
  foundCount_ = 0;
  model_.SetRows({});
  NoCameraHint->hide();
  SearchingHint->show();
  platform::PaintOnScreen(this);
}

bool FrmMain::ListCameras(std::u16string_view mac) {
  // Painted while the search goes on; input waits until it has ended.
  const auto paint = [this] {
    if (isVisible()) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kPaintTime);
    }
  };
  std::vector<std::u16string> heardMacs;
  const auto heard = [&](const CameraRow& camera) {
    heardMacs.push_back(camera.mac);
    model_.AddRow(RowOf(camera));
    if (camera.mac == mac) {
      SelectByProgram(model_.rowCount() - 1);
    }
    SearchingHint->hide();
    paint();
  };
  const std::vector<CameraRow> found = SearchCameras(app_.cam, heard);
  std::vector<CameraListModel::Row> rows;
  for (const CameraRow& camera : InListedOrder(found, heardMacs)) {
    rows.push_back(RowOf(camera));
  }
  foundCount_ = static_cast<int16_t>(rows.size());
  model_.SetRows(std::move(rows));
  SearchingHint->hide();
  const int wanted = RowOfMac(mac);
  SelectByProgram(mac.empty() && foundCount_ > 0 ? 0 : wanted);
  NoCameraHint->setVisible(foundCount_ == 0);
  platform::TheServices().SetBusy(false);
  return mac.empty() || wanted >= 0;
}

void FrmMain::SearchAfterRestart(const App::FreshList& fresh) {
  move(fresh.where);
  Show();
  ShowSearching();
  // Painted over the windows it replaces: they leave the screen now.
  platform::ScreenHandover::Release();
  if (ListCameras(fresh.mac)) {
    return;
  }
  ShowProblem(this, QStringLiteral("The camera %1 did not answer the search after its restart. It "
                                   "may need more time to start: press F5 to search again.")
                        .arg(Q(fresh.mac)));
}

void FrmMain::SelectByProgram(int row) {
  selectingByProgram_ = true;
  if (row >= 0) {
    SelectRow(row);
  } else {
    List->setCurrentIndex(QModelIndex());
    List->clearSelection();
  }
  selectingByProgram_ = false;
}

std::u16string FrmMain::SelectedMac() const {
  return model_.Cell(SelectedRow(), 0).toStdU16String();
}

bool FrmMain::CameraChosen() {
  if (SelectedRow() >= 0) {
    return true;
  }
  ShowProblem(this, QStringLiteral("Select a camera in the list first."));
  return false;
}

void FrmMain::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
    Search();
    return;
  }
  SkinnedForm::keyPressEvent(event);
}

void FrmMain::Form_Activate() {
  // Shown again while still loaded (after the about box or the wizard's first
  // page): draggable again.
  ReinstallDragWindowProc(this);
}

void FrmMain::Form_Unload() {
  RestoreWindowProc(this);
}

void FrmMain::Form_QueryUnload() {
  Command3_Click();
}

int FrmMain::SelectedRow() const {
  return List->currentIndex().row();
}

int FrmMain::RowOfMac(std::u16string_view mac) const {
  for (int row = 0; row < model_.rowCount(); ++row) {
    if (!mac.empty() && model_.Cell(row, 0) == Q(mac)) {
      return row;
    }
  }
  return -1;
}

void FrmMain::SelectRow(int row) {
  List->setCurrentIndex(model_.index(row, 0));
}

void FrmMain::List_Click() {
  app_.cam.DeviceIndex(model_.AgentIndex(SelectedRow()));
  app_.SelectedCamera.IpAddress = model_.Cell(SelectedRow(), 1).toStdU16String();
}

void FrmMain::List_DblClick() {
  if (foundCount_ == 0 || !CameraChosen()) {
    return;
  }
  List_Click();
  // The address came from the network: only a dotted IPv4 address inside the
  // searched networks is handed to the browser, as a single argument.
  const QString address = Q(app_.SelectedCamera.IpAddress);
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
  if (!CameraChosen()) {
    return;
  }
  const int row = SelectedRow();
  // A road open on one camera keeps the configuration connection: no other
  // camera is started on meanwhile.
  const std::u16string mac = model_.Cell(row, 0).toStdU16String();
  if (app_.RoadOpenOnOtherCamera(mac)) {
    ShowProblem(this, Q(kRoadOpenMessage));
    // The list shows the camera the open road works on.
    if (const int roadRow = RowOfMac(app_.RoadCamera().MacAddress); roadRow >= 0) {
      SelectRow(roadRow);
    }
    app_.BringOpenRoadForward();
    return;
  }
  const std::u16string listedIp = model_.Cell(row, 1).toStdU16String();
  services.SetBusy(true);
  const Opening opening = OpenCamera(app_.cam, app_.CamTemp, app_.SelectedCamera,
                                     app_.SelectedProtocol, model_.AgentIndex(row), listedIp);
  services.SetBusy(false);
  if (const auto why = WhyNothingOpens(opening, listedIp, app_.CamTemp.LastRefusal())) {
    ShowProblem(this, Q(*why));
    return;
  }
  device::SelectedCamera opened = app_.SelectedCamera;
  opened.MacAddress = mac;
  app_.RoadOpenedOn(opened);
  if (opening == Opening::NotConnected) {
    app_.Repair().Open();
    return;
  }
  app_.Wizard().Open();
  if (app_.Wizard().IsOpen()) {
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
  FrmSysAbout& about = app_.frmSysAbout();
  about.Label1->setText(platform::TheServices().Version());
  // Where the list stood: centred on it.
  about.move(geometry().center() - about.rect().center());
  about.Show();
  Hide();
}

} // namespace qzr::app
