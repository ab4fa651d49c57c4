// What an installer waits for in the windows, offscreen, against real
// cameras on loopback (four QZR cameras and three ONVIF cameras of another
// make, two daemons):
// - NextToNextPage: Next on the address page, with an address where nothing
//   answers, until the summary page is shown (the page checks, the clash
//   check and the page change);
// - F5ToFirstRow: F5 on the camera list until its first row is on screen.
// Each runs with the program's agents, and with agents that work as before
// (the clash check searches the whole network; the list fills only when the
// search has ended), for comparison.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "DaemonProcess.h"
#include "app/App.h"
#include "app/FrmMain.h"
#include "device/MixedDeviceAgent.h"
#include "repair/RepairRoad.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmsetLanEnd.h"
#include "wizard/WizardRoad.h"

namespace {

using qzr::device::MixedDeviceAgent;

// The mixed agent as it worked before: a clash check that searches the
// whole network, and a list told of no camera before its search ends.
class AgentAsBefore : public MixedDeviceAgent {
public:
  using MixedDeviceAgent::MixedDeviceAgent;
  void SearchTelling(const qzr::device::HearCamera&) override {
    MixedDeviceAgent::SearchTelling({});
  }
  std::optional<std::u16string> CameraAt(std::u16string_view address) override {
    return DeviceAgent::CameraAt(address);
  }
};

uint16_t FreePort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

// Both daemons, the program's windows on two agents of kind Agent.
template <typename Agent> class Program {
public:
  Program() : qzr_(QzrOptions()), onvif_(OnvifOptions(onvifPort_)) {
    setting_.targets = {qzr_.Target()};
    setting_.onvifRoutes = {{{asio::ip::address_v4::loopback(), onvifPort_}, 0, {}}};
    cam_ = std::make_unique<Agent>(setting_);
    camTemp_ = std::make_unique<Agent>(setting_);
    app_ = std::make_unique<qzr::app::App>(*cam_, *camTemp_);
    wizard_ = std::make_unique<qzr::wizard::WizardRoad>(*app_);
    repair_ = std::make_unique<qzr::repair::RepairRoad>(*app_);
    app_->UseRoads(*wizard_, *repair_);
    app_->Start();
    Settle();
  }
  ~Program() {
    wizard_.reset();
    repair_.reset();
    app_.reset();
    Settle();
  }

  qzr::app::FrmMain& List() { return app_->frmMain(); }
  std::string SpareAddress() const { return qzr_.SpareAddress(9); }

  // The wizard on the first QZR camera (wired), as far as the address page.
  qzr::wizard::FrmSetIPAddress& AddressPage() {
    List().SelectRow(RowOf(List(), qzr_.CameraAddress(0)));
    List().Command1_Click();
    qzr::wizard::FrmSetPassword& account = wizard_->frmSetPassword();
    account.TxtOldSysAdminID->setText("admin");
    account.TxtOldPassword->setText("admin");
    account.CmdNext->click();
    return wizard_->frmSetIPAddress();
  }
  qzr::wizard::FrmsetLanEnd& Summary() { return wizard_->frmsetLanEnd(); }

private:
  static DaemonProcess::Options QzrOptions() {
    DaemonProcess::Options options;
    options.cameras = 4;
    return options;
  }
  static DaemonProcess::Options OnvifOptions(uint16_t port) {
    DaemonProcess::Options options;
    options.cameras = 3;
    options.extraArguments = {
        "--onvif-only",       "--first-mac", "00:12:34:00:00:00",      "--onvif-port",      "8080",
        "--onvif-https-port", "0",           "--onvif-discovery-port", std::to_string(port)};
    return options;
  }

  RecordingServices services_;
  uint16_t onvifPort_ = FreePort();
  DaemonProcess qzr_;
  DaemonProcess onvif_;
  qzr::device::AgentSetting setting_;
  std::unique_ptr<Agent> cam_;
  std::unique_ptr<Agent> camTemp_;
  std::unique_ptr<qzr::app::App> app_;
  std::unique_ptr<qzr::wizard::WizardRoad> wizard_;
  std::unique_ptr<qzr::repair::RepairRoad> repair_;
};

// Between searches, the pause of an installer: the cameras answer an asker
// 4 new probes a second after a burst.
void Pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

template <typename Agent> void NextToNextPage(benchmark::State& state) {
  Program<Agent> program;
  qzr::wizard::FrmSetIPAddress& page = program.AddressPage();
  page.TxtIPAddress->setText(QString::fromStdString(program.SpareAddress()));
  for (auto _ : state) {
    Pause();
    QElapsedTimer elapsed;
    elapsed.start();
    page.CmdNext->click();
    const bool shown = program.Summary().isVisible();
    state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
    if (!shown) {
      state.SkipWithError("the summary page was not shown");
      break;
    }
    program.Summary().CmdBack->click();
  }
}

template <typename Agent> void F5ToFirstRow(benchmark::State& state) {
  Program<Agent> program;
  qzr::app::FrmMain& list = program.List();
  list.Show();
  QElapsedTimer elapsed;
  std::optional<qint64> firstRow;
  QObject::connect(list.List->model(), &QAbstractItemModel::rowsInserted, &list,
                   [&] { firstRow = firstRow.value_or(elapsed.nsecsElapsed()); });
  QObject::connect(list.List->model(), &QAbstractItemModel::modelReset, &list, [&] {
    if (list.List->model()->rowCount() > 0) {
      firstRow = firstRow.value_or(elapsed.nsecsElapsed());
    }
  });
  for (auto _ : state) {
    Pause();
    firstRow.reset();
    QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    elapsed.start();
    QApplication::sendEvent(&list, &f5);
    if (!firstRow) {
      state.SkipWithError("no camera was listed");
      break;
    }
    state.SetIterationTime(static_cast<double>(*firstRow) / 1e9);
  }
}

BENCHMARK(NextToNextPage<MixedDeviceAgent>)
    ->Name("NextToNextPage")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NextToNextPage<AgentAsBefore>)
    ->Name("NextToNextPage/before")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(F5ToFirstRow<MixedDeviceAgent>)
    ->Name("F5ToFirstRow")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(F5ToFirstRow<AgentAsBefore>)
    ->Name("F5ToFirstRow/before")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
