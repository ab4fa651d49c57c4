// One WS-Discovery probe to 10, 100 and 1000 simulated cameras with their
// ONVIF face (qzr-camd --onvif in its own process on loopback): the time
// until every camera's ProbeMatch has come, and the daemon's resident
// memory, now and at its peak.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "DaemonProcess.h"
#include "OnvifClient.h"

namespace {

double StatusMiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) {
      return std::stod(line.substr(field.size())) / 1024.0;
    }
  }
  return 0;
}

uint16_t FreePort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

void Probe(benchmark::State& state) {
  const auto cameras = static_cast<size_t>(state.range(0));
  const uint16_t port = FreePort();
  DaemonProcess::Options options;
  options.cameras = static_cast<int>(cameras);
  options.extraArguments = {"--onvif",
                            "--onvif-port",
                            "8080",
                            "--onvif-https-port",
                            "8443",
                            "--onvif-discovery-port",
                            std::to_string(port)};
  DaemonProcess daemon(options);
  size_t matches = 0;
  int round = 0;
  for (auto _ : state) {
    // Each round from an address of its own: the cameras budget the answers
    // they send one address, and this times the answers, not the budget.
    onvif_test::Listener prober(
        {asio::ip::make_address("127.251." + std::to_string(round / 250 % 250) + "." +
                                std::to_string(round % 250 + 1)),
         0});
    prober.socket().send_to(
        asio::buffer(onvif_test::ProbeText("urn:uuid:bench-" + std::to_string(++round))),
        {asio::ip::address_v4::loopback(), port});
    matches =
        prober.Collect(std::chrono::milliseconds(1000), std::chrono::seconds(30), cameras).size();
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["daemon_rss_mib"] = StatusMiB(daemon.pid(), "VmRSS:");
  state.counters["daemon_peak_rss_mib"] = StatusMiB(daemon.pid(), "VmHWM:");
  if (matches != cameras) {
    state.SkipWithError("not every camera answered");
  }
}

BENCHMARK(Probe)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
