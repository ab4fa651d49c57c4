// qzr-camctl apply: a plan that re-addresses 100 simulated cameras (qzr-camd
// in its own process on loopback, each restart away for 500 ms), from the
// first search to every camera confirmed at its new address, by the number
// of cameras configured at once.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "DaemonProcess.h"
#include "Run.h"
#include "device/onvif/WsDiscovery.h"
#include "text/Utf.h"

namespace {

using namespace qzr::camctl;

constexpr int kCameras = 100;

class Silent : public Progress {
public:
  void Started(size_t) override {}
  void Finished(const CameraResult&) override {}
  void Confirming(size_t) override {}
  void Done() override {}
};

// Every camera to the address first + its number, in the daemon's block.
std::vector<CameraChange> Plan(const DaemonProcess& daemon, int first) {
  const std::string block = daemon.CameraAddress(0).substr(0, daemon.CameraAddress(0).rfind('.'));
  std::vector<CameraChange> plan(kCameras);
  for (int i = 0; i < kCameras; ++i) {
    plan[i].mac = {0x02, 0x51, 0x5A, 0x00, 0x00, static_cast<uint8_t>(i)};
    plan[i].ip = qzr::text::FromUtf8(block + "." + std::to_string(first + i));
    plan[i].login = {u"admin", u"admin"};
  }
  return plan;
}

void Apply(benchmark::State& state) {
  DaemonProcess::Options options;
  options.cameras = kCameras;
  options.extraArguments = {"--boot-delay-ms", "500"};
  DaemonProcess daemon(options);
  qzr::device::AgentSetting setting;
  setting.targets = {daemon.Target()};
  setting.onvifRoutes = qzr::device::onvif::WsDiscoveryRoutes(setting.targets, std::nullopt);
  const AgentMaker makeAgent = [&]() -> std::unique_ptr<qzr::device::DeviceAgent> {
    return std::make_unique<qzr::device::MixedDeviceAgent>(setting);
  };
  RunOptions run;
  run.parallel = static_cast<unsigned>(state.range(0));
  Silent progress;
  // Back and forth between two ranges of the block, so each run moves all.
  const std::vector<CameraChange> plans[] = {Plan(daemon, 130), Plan(daemon, 20)};
  size_t round = 0;
  for (auto _ : state) {
    const auto& plan = plans[round++ % 2];
    qzr::device::MixedDeviceAgent searcher(setting);
    searcher.Search();
    if (const std::string refusal = CheckBeforeWriting(searcher, plan, run, true);
        !refusal.empty()) {
      state.SkipWithError(refusal.c_str());
      return;
    }
    const auto results = Run(searcher, makeAgent, plan, ConfigureCamera, run, progress);
    const auto applied = std::count_if(results.begin(), results.end(), [](const CameraResult& r) {
      return r.outcome == Outcome::Applied;
    });
    if (applied != kCameras) {
      state.SkipWithError("not every camera was confirmed at its new address");
      return;
    }
  }
  state.counters["cameras"] = kCameras;
  state.counters["parallel"] = static_cast<double>(run.parallel);
}

BENCHMARK(Apply)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
