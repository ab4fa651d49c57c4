// One Search over 10, 100 and 1000 simulated cameras (qzr-camd in its own
// process on loopback), and the daemon's resident memory while it serves
// them. A search runs to a fixed probe schedule, so its real time hardly
// changes with the number of cameras; the cost shows in the CPU time (the
// agent's process, and the daemon's per search) and in how complete the
// answers were. Also how long qzr-camd takes to be ready with 1000 cameras at
// the shipped factory settings (whose login key stretching is the cameras'
// default: the factory password is registered once for all of them). And one
// search of QZR and ONVIF cameras together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "DaemonProcess.h"
#include "device/MixedDeviceAgent.h"
#include "device/NetworkDeviceAgent.h"
#include "support/TestPaths.h"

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

// The CPU time the process has used so far, in milliseconds (the scheduler's
// count in nanoseconds, finer than the clock ticks of /proc/PID/stat).
double CpuMilliseconds(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  schedstat >> nanoseconds;
  return nanoseconds / 1e6;
}

void Search(benchmark::State& state) {
  const int cameras = static_cast<int>(state.range(0));
  DaemonProcess::Options options;
  options.cameras = cameras;
  DaemonProcess daemon(options);
  qzr::device::NetworkDeviceAgent agent({daemon.Target()});
  int fewest = cameras;
  int64_t found = 0;
  int64_t complete = 0;
  const double daemonCpuBefore = CpuMilliseconds(daemon.pid());
  for (auto _ : state) {
    agent.Search();
    fewest = std::min(fewest, agent.DeviceCount());
    found += agent.DeviceCount();
    complete += agent.DeviceCount() == cameras ? 1 : 0;
  }
  const auto searches = static_cast<double>(state.iterations());
  state.counters["daemon_cpu_ms"] = (CpuMilliseconds(daemon.pid()) - daemonCpuBefore) / searches;
  state.counters["found_share"] = static_cast<double>(found) / (searches * cameras);
  state.counters["complete_share"] = static_cast<double>(complete) / searches;
  state.counters["fewest_found"] = fewest;
  state.counters["daemon_rss_mib"] = ResidentMiB(daemon.pid());
}

// Time is the real time of one search; CPU the benchmark process's (the
// agent's threads) per search.
BENCHMARK(Search)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// A free UDP port on loopback for the ONVIF cameras' discovery socket.
uint16_t FreePort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

// One search of N QZR cameras and N ONVIF cameras of another make (two
// daemons). Its real time is the WS-Discovery search's fixed length: a camera
// may wait 500 ms before it answers. Between searches the benchmark waits as
// an installer would: a camera answers 4 new probes a second from one asker
// (after a burst of 16), and a search sends 5.
void MixedSearch(benchmark::State& state) {
  const int cameras = static_cast<int>(state.range(0));
  const uint16_t port = FreePort();
  DaemonProcess::Options qzrOptions;
  qzrOptions.cameras = cameras;
  DaemonProcess qzr(qzrOptions);
  DaemonProcess::Options onvifOptions;
  onvifOptions.cameras = cameras;
  onvifOptions.extraArguments = {
      "--onvif-only",       "--first-mac", "00:12:34:00:00:00",      "--onvif-port",      "8080",
      "--onvif-https-port", "0",           "--onvif-discovery-port", std::to_string(port)};
  DaemonProcess onvif(onvifOptions);
  qzr::device::AgentSetting setting;
  setting.targets = {qzr.Target()};
  setting.onvifRoutes = {{{asio::ip::address_v4::loopback(), port}, 0, {}}};
  qzr::device::MixedDeviceAgent agent(setting);
  int fewest = 2 * cameras;
  int64_t complete = 0;
  for (auto _ : state) {
    agent.Search();
    fewest = std::min(fewest, agent.DeviceCount());
    complete += agent.DeviceCount() == 2 * cameras ? 1 : 0;
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    state.ResumeTiming();
  }
  state.counters["complete_share"] = static_cast<double>(complete) / state.iterations();
  state.counters["fewest_found"] = fewest;
}

BENCHMARK(MixedSearch)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void StartUp(benchmark::State& state) {
  DaemonProcess::Options options;
  options.cameras = static_cast<int>(state.range(0));
  options.extraArguments = {"--factory", test_paths::kShippedFactory};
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
