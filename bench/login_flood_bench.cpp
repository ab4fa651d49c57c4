// The right password's logins while an attacker without it floods the
// camera: 200,000 forged and replayed login messages of every kind at 10,000
// a second from four sources, and 16 idle connections from four other
// sources reopened as they close. Twelve logins by connection and twelve by
// MAC, spread over the flood; reports how many succeeded, the slowest of
// each, and the daemon's peak resident memory.
//
// And guesses from many source addresses: login starts from 300 or 1,000
// rotating loopback sources (each in a /24 of its own), by MAC or by
// connection, for twenty seconds; reports the guesses the camera answered a
// second (challenges received), the puzzles it asked instead, and twelve
// right-password logins made meanwhile: how many succeeded within 15 s, and
// the slowest. With solvers, the attacker by MAC solves the puzzles on that
// many threads.
//
// With starts_per_10s paced, the attacker by MAC sends that many starts in
// ten seconds (and solves each puzzle they are answered with). With
// strangers, each right-password login comes from an address of its own
// (one the camera has not seen log in).
//
// And guesses at the ONVIF face from 300 or 1,000 rotating sources, 16
// connections at once: the wrong guesses answered a second, and twelve
// right-password requests, each from an address of its own (a stranger):
// how many succeeded within 15 s, and the slowest.
//
// And idle connections from 64 addresses (each in a /24 of its own), reopened
// as they close: twelve right-password logins by connection among them.
//
// And the client puzzle's cost to a real agent: the time to solve one, at
// each difficulty a busy camera asks, for a fresh KE1 each time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "DaemonProcess.h"
#include "GuessFlood.h"
#include "LoginFlood.h"
#include "OnvifGuessFlood.h"
#include "admission/LoginPuzzles.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Puzzle.h"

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

void GuessesFromManySources(benchmark::State& state) {
  const auto sources = static_cast<size_t>(state.range(0));
  const bool byConnection = state.range(1) == 1;
  const auto solvers = static_cast<size_t>(state.range(2));
  const double perSecond = static_cast<double>(state.range(3)) / 10;
  const bool strangers = state.range(4) == 1;
  constexpr int kLogins = 12;
  constexpr std::chrono::seconds kAttack{20};
  DaemonProcess daemon(TwoCamerasOneByMac());
  const int camera = byConnection ? 0 : 1;
  GuessFlood::Options options;
  options.discovery = daemon.Target().route.to;
  options.mac = {0x02, 0x51, 0x5A, 0, 0, static_cast<uint8_t>(camera)};
  if (byConnection) {
    options.camera = asio::ip::tcp::endpoint(asio::ip::make_address(daemon.CameraAddress(0)),
                                             qzr::protocol::kConfigPort);
  }
  options.sources = sources;
  options.solvers = solvers;
  options.perSecond = perSecond;
  int succeeded = 0;
  double slowest = 0;
  for (auto _ : state) {
    GuessFlood flood(options);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kLogins; ++i) {
      std::this_thread::sleep_until(start + std::chrono::duration<double>(1 + i * 1.5));
      const Clock::time_point began = Clock::now();
      const std::string source = strangers ? "127.252." + std::to_string(i) + ".1" : "";
      const bool in = RightPasswordLogsIn(daemon, camera, source);
      const std::chrono::duration<double> took = Clock::now() - began;
      succeeded += in && took < std::chrono::seconds(15) ? 1 : 0;
      slowest = std::max(slowest, took.count());
    }
    std::this_thread::sleep_until(start + kAttack);
    const std::chrono::duration<double> ran = Clock::now() - start;
    flood.Stop();
    state.counters["starts_sent"] = static_cast<double>(flood.sent());
    state.counters["guesses_answered_per_s"] = static_cast<double>(flood.answered()) / ran.count();
    state.counters["puzzles_asked"] = static_cast<double>(flood.puzzled());
    state.counters["puzzles_solved_per_s"] = static_cast<double>(flood.solved()) / ran.count();
  }
  state.counters["right_logins_ok"] = succeeded;
  state.counters["right_slowest_s"] = slowest;
}

void OnvifGuessesFromManySources(benchmark::State& state) {
  const auto sources = static_cast<size_t>(state.range(0));
  constexpr int kLogins = 12;
  constexpr uint16_t kHttpPort = onvif_test::kGuessedHttpPort;
  DaemonProcess daemon(onvif_test::OneOnvifCamera());
  const std::string address = daemon.CameraAddress(0);
  int succeeded = 0;
  double slowest = 0;
  for (auto _ : state) {
    onvif_test::OnvifGuessFlood flood({address, kHttpPort, sources, 16, false});
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < kLogins; ++i) {
      // Each from an address of its own: a stranger every time.
      const Clock::time_point began = Clock::now();
      const int status = onvif_test::PostWithin(
          "127.251." + std::to_string(i) + ".1", address, kHttpPort,
          onvif_test::RequestText(onvif_test::Signed("<tds:GetUsers/>", "admin", "admin"),
                                  "/onvif/device_service"),
          std::chrono::seconds(60));
      const std::chrono::duration<double> took = Clock::now() - began;
      succeeded += status == 200 && took < std::chrono::seconds(15) ? 1 : 0;
      slowest = std::max(slowest, took.count());
    }
    const uint64_t answered = flood.answered();
    const std::chrono::duration<double> ran = Clock::now() - start;
    daemon.Kill();
    flood.Stop();
    state.counters["guesses_sent"] = static_cast<double>(flood.sent());
    state.counters["wrong_guesses_answered_per_s"] = static_cast<double>(answered) / ran.count();
  }
  state.counters["right_logins_ok"] = succeeded;
  state.counters["right_slowest_s"] = slowest;
}

void LoginsAmongIdleConnections(benchmark::State& state) {
  const auto sources = static_cast<size_t>(state.range(0));
  constexpr int kLogins = 12;
  DaemonProcess daemon(TwoCamerasOneByMac());
  LoginFlood::Options idle;
  idle.discovery = daemon.Target().route.to;
  idle.idleTarget = asio::ip::tcp::endpoint(asio::ip::make_address(daemon.CameraAddress(0)),
                                            qzr::protocol::kConfigPort);
  for (size_t n = 0; n < sources; ++n) {
    idle.idleSources.push_back(RotatingSource(n));
  }
  idle.idlePerSource = 1;
  int succeeded = 0;
  double slowest = 0;
  for (auto _ : state) {
    LoginFlood running(idle);
    const auto settled = Clock::now() + std::chrono::seconds(10);
    while (running.connectionsOpened() < sources && Clock::now() < settled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < kLogins; ++i) {
      const Clock::time_point began = Clock::now();
      const bool in = RightPasswordLogsIn(daemon, 0);
      const std::chrono::duration<double> took = Clock::now() - began;
      succeeded += in && took < std::chrono::seconds(15) ? 1 : 0;
      slowest = std::max(slowest, took.count());
    }
    state.counters["idle_connections_opened"] = static_cast<double>(running.connectionsOpened());
  }
  state.counters["right_logins_ok"] = succeeded;
  state.counters["right_slowest_s"] = slowest;
}

// A puzzle as a camera makes one: random but for its difficulty.
std::string PuzzleOf(uint32_t difficulty) {
  std::string puzzle(qzr::protocol::puzzle::kPuzzleSize, '\0');
  qzr::protocol::auth::RandomBytes(reinterpret_cast<uint8_t*>(puzzle.data()), puzzle.size());
  return puzzle.replace(qzr::protocol::puzzle::kDifficultyOffset, 4,
                        qzr::protocol::U32Bytes(difficulty));
}

void PuzzleSolving(benchmark::State& state) {
  const auto difficulty = static_cast<uint32_t>(state.range(0));
  std::string ke1(96, '\0');
  for (auto _ : state) {
    state.PauseTiming();
    const std::string puzzle = PuzzleOf(difficulty);
    qzr::protocol::auth::RandomBytes(reinterpret_cast<uint8_t*>(ke1.data()), ke1.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(qzr::protocol::puzzle::Solve(puzzle, ke1));
  }
}

BENCHMARK(PuzzleSolving)
    ->DenseRange(qzr::camd::admission::LoginPuzzles::kFirstDifficulty,
                 qzr::protocol::puzzle::kMaxDifficulty, 2)
    ->Iterations(64)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(GuessesFromManySources)
    ->ArgNames({"sources", "by_connection", "solvers", "starts_per_10s", "strangers"})
    ->ArgsProduct({{300, 1000}, {0, 1}, {0}, {20000}, {0}})
    ->Args({300, 0, 1, 20000, 0})
    ->ArgsProduct({{64}, {0}, {1}, {22}, {0, 1}})
    ->ArgsProduct({{300}, {0}, {1}, {80}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(OnvifGuessesFromManySources)
    ->ArgName("sources")
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(LoginsAmongIdleConnections)
    ->ArgName("sources")
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(LoginsThroughAFlood)->Arg(200000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
