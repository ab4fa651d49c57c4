// The right password's logins while an attacker without it floods the
// camera: 200,000 forged and replayed login messages of every kind at 10,000
// a second from four sources, and 16 idle connections from four other
// sources reopened as they close. Twelve logins by connection and twelve by
// MAC, spread over the flood; reports how many succeeded, the slowest of
// each, and the daemon's peak resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "DaemonProcess.h"
#include "LoginFlood.h"

namespace {

using Clock = std::chrono::steady_clock;

double PeakResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stod(line.substr(6)) / 1024.0;
    }
  }
  return 0;
}

void LoginsThroughAFlood(benchmark::State& state) {
  const auto messages = static_cast<size_t>(state.range(0));
  constexpr int kLogins = 12;
  DaemonProcess daemon(TwoCamerasOneByMac());
  const LoginFlood::Options flood = FloodOfBothCameras(daemon, messages, 10000);
  const double floodSeconds = static_cast<double>(messages) / flood.perSecond;
  int succeeded[2] = {0, 0};
  double slowest[2] = {0, 0};
  for (auto _ : state) {
    LoginFlood running(flood);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kLogins; ++i) {
      // Spread over the flood, after the idle connections took their slots.
      const auto due =
          start + std::chrono::duration<double>(0.5 + i * (floodSeconds - 1) / kLogins);
      std::this_thread::sleep_until(due);
      for (int camera = 0; camera < 2; ++camera) {
        const Clock::time_point began = Clock::now();
        succeeded[camera] += RightPasswordLogsIn(daemon, camera) ? 1 : 0;
        const std::chrono::duration<double> took = Clock::now() - began;
        slowest[camera] = std::max(slowest[camera], took.count());
      }
    }
    running.WaitUntilSent();
    state.counters["flood_sent"] = static_cast<double>(running.sent());
    state.counters["idle_connections_opened"] = static_cast<double>(running.connectionsOpened());
  }
  state.counters["tcp_logins_ok"] = succeeded[0];
  state.counters["mac_logins_ok"] = succeeded[1];
  state.counters["tcp_slowest_s"] = slowest[0];
  state.counters["mac_slowest_s"] = slowest[1];
  state.counters["daemon_peak_rss_mib"] = PeakResidentMiB(daemon.pid());
}

BENCHMARK(LoginsThroughAFlood)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
