// What the waits after a restart cost:
// - RestartWait: the CPU time of the wait that counts a restart down (its
//   length in ms is the argument), with no other work in the program;
// - RestartToPaintedList: from the end of a restart until the fresh camera
//   list is painted, against a search that takes as long as a real one, and
//   how long no window of the program covered the place meanwhile
//   (uncovered_ms).
// Offscreen unless QT_QPA_PLATFORM says otherwise: under a virtual display
// and a window manager (xcb) the painted-list figures are the screen's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>

#include "app/App.h"
#include "app/FrmMain.h"
#include "platform/Services.h"
#include "repair/RepairRoad.h"
#include "support/FakeAgent.h"
#include "support/RecordingServices.h"
#include "support/WindowTestSupport.h"
#include "wizard/FrmSetIPAddress.h"
#include "wizard/FrmSetPassword.h"
#include "wizard/FrmsetLanEnd.h"
#include "wizard/WizardPage.h"
#include "wizard/WizardRoad.h"

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void RestartWait(benchmark::State& state) {
  const std::chrono::milliseconds length(state.range(0));
  double cpu = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    qzr::platform::TheServices().Wait(nullptr, length);
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// When the road's windows left the screen and the fresh list was first
// painted, on one clock.
class ScreenWatch : public QObject {
public:
  ScreenWatch() {
    clock_.start();
    qApp->installEventFilter(this);
  }
  ~ScreenWatch() override { qApp->removeEventFilter(this); }

  std::optional<qint64> roadHidden;
  std::optional<qint64> listPainted;
  qint64 Now() const { return clock_.nsecsElapsed(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && dynamic_cast<qzr::wizard::WizardPage*>(watched)) {
      roadHidden = roadHidden.value_or(Now());
    } else if (event->type() == QEvent::Paint && dynamic_cast<qzr::app::FrmMain*>(watched)) {
      listPainted = listPainted.value_or(Now());
    }
    return false;
  }

private:
  QElapsedTimer clock_;
};

// As long as a search of the cameras takes on a segment.
constexpr std::chrono::milliseconds kSearchTime(600);
// Far longer than any list takes to be painted.
constexpr std::chrono::milliseconds kPaintBound(5000);

// The wizard on the camera as far as Restart on its summary (a wired camera).
void ReachRestart(qzr::app::App& app, qzr::wizard::WizardRoad& wizard) {
  app.frmMain().Command1_Click();
  qzr::wizard::FrmSetPassword& account = wizard.frmSetPassword();
  account.TxtOldSysAdminID->setText("admin");
  account.TxtOldPassword->setText("admin");
  account.CmdNext->click();
  wizard.frmSetIPAddress().CmdNext->click();
  QCoreApplication::processEvents();
}

void RestartToPaintedList(benchmark::State& state) {
  RecordingServices services;
  FakeAgent cam;
  FakeAgent camTemp;
  cam.cameras = {{u"2.81.90.0.0.1", u"127.0.0.1"}};
  camTemp.strParams = {{u"SysAdminID", u"admin"}};
  qzr::app::App app(cam, camTemp);
  qzr::wizard::WizardRoad wizard(app);
  qzr::repair::RepairRoad repair(app);
  app.UseRoads(wizard, repair);
  app.Start();
  Settle();
  double uncovered = 0;
  for (auto _ : state) {
    cam.duringSearch = nullptr;
    ReachRestart(app, wizard);
    cam.duringSearch = [] { std::this_thread::sleep_for(kSearchTime); };
    std::optional<ScreenWatch> watch;
    services.onWait = [&watch] { watch.emplace(); }; // the restart's wait ends
    wizard.frmsetLanEnd().CmdRestart->click();
    // Painted at the latest once the event loop runs again.
    QElapsedTimer bound;
    bound.start();
    while (watch && !watch->listPainted && !bound.hasExpired(kPaintBound.count())) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!watch || !watch->listPainted) {
      state.SkipWithError("the fresh list was never painted");
      break;
    }
    state.SetIterationTime(static_cast<double>(*watch->listPainted) / 1e9);
    // Nothing is uncovered when the road's page left once the list stood over it.
    uncovered += static_cast<double>(
        std::max<qint64>(0, *watch->listPainted - watch->roadHidden.value_or(*watch->listPainted)));
    Settle();
  }
  state.counters["uncovered_ms"] =
      benchmark::Counter(uncovered / 1e6, benchmark::Counter::kAvgIterations);
}

BENCHMARK(RestartWait)->Arg(2000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(RestartWait)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RestartToPaintedList)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
