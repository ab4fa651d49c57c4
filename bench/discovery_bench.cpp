// One Search over 10, 100 and 1000 simulated cameras (qzr-camd in its own
// process on loopback), and the daemon's resident memory while it serves
// them; and how long qzr-camd takes to be ready with 1000 cameras at the
// shipped factory settings (whose login key stretching is the cameras'
// default: the factory password is registered once for all of them).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "DaemonProcess.h"
#include "device/NetworkDeviceAgent.h"

namespace {

double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stod(line.substr(6)) / 1024.0;
    }
  }
  return 0;
}

void Search(benchmark::State& state) {
  const int cameras = static_cast<int>(state.range(0));
  DaemonProcess::Options options;
  options.cameras = cameras;
  DaemonProcess daemon(options);
  qzr::device::NetworkDeviceAgent agent({daemon.Target()});
  int found = 0;
  for (auto _ : state) {
    agent.Search();
    found = agent.DeviceCount();
  }
  state.counters["found"] = found;
  state.counters["daemon_rss_mib"] = ResidentMiB(daemon.pid());
  if (found != cameras) {
    state.SkipWithError("not every camera was found");
  }
}

BENCHMARK(Search)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartUp(benchmark::State& state) {
  DaemonProcess::Options options;
  options.cameras = static_cast<int>(state.range(0));
  options.extraArguments = {"--factory", QZR_SHIPPED_FACTORY};
  for (auto _ : state) {
    DaemonProcess daemon(options); // returns once the daemon says it is ready
    state.PauseTiming();
    daemon.Kill();
    state.ResumeTiming();
  }
}

BENCHMARK(StartUp)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
