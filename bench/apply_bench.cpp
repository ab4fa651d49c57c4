// qzr-camctl apply: a plan that re-addresses 100 simulated cameras (qzr-camd
// in its own process on loopback, each restart away for 500 ms), from the
// first search to every camera confirmed at its new address, by the number
// of cameras configured at once: QZR cameras, and cameras of another make
// that speak ONVIF alone (over HTTPS, their certificates pinned on first use
// in a scratch pin file, or over HTTP alone).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "DaemonProcess.h"
#include "Run.h"
#include "device/onvif/WsDiscovery.h"
#include "support/OnvifScratch.h"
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

// The first MAC of each simulator's cameras; the others count up from it.
constexpr qzr::protocol::Mac kFirstQzrMac = {0x02, 0x51, 0x5A, 0x00, 0x00, 0x00};
constexpr qzr::protocol::Mac kFirstOnvifMac = {0x00, 0x12, 0x34, 0x00, 0x00, 0x00};

// Every camera to the address first + its number, in the daemon's block
// (with the mask where the search does not tell it: an ONVIF camera's).
std::vector<CameraChange> Plan(const DaemonProcess& daemon, int first, qzr::protocol::Mac firstMac,
                               const std::optional<std::u16string>& mask) {
  const std::string block = daemon.CameraAddress(0).substr(0, daemon.CameraAddress(0).rfind('.'));
  std::vector<CameraChange> plan(kCameras);
  for (int i = 0; i < kCameras; ++i) {
    plan[i].camera.mac = firstMac;
    plan[i].camera.mac[5] = static_cast<uint8_t>(i);
    plan[i].ip = qzr::text::FromUtf8(block + "." + std::to_string(first + i));
    plan[i].mask = mask;
    plan[i].login = {u"admin", u"admin"};
  }
  return plan;
}

// Applies the plans in turn, back and forth between two ranges of the
// block so that each run moves every camera, as qzr-camctl apply does.
void MeasureApply(benchmark::State& state, const qzr::device::AgentSetting& setting,
                  const std::vector<CameraChange> (&plans)[2]) {
  const AgentMaker makeAgent = [&]() -> std::unique_ptr<qzr::device::DeviceAgent> {
    return std::make_unique<qzr::device::MixedDeviceAgent>(setting);
  };
  RunOptions run;
  run.parallel = static_cast<unsigned>(state.range(0));
  Silent progress;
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
    const auto notApplied = std::find_if(results.begin(), results.end(), [](const CameraResult& r) {
      return r.outcome != Outcome::Applied;
    });
    if (notApplied != results.end()) {
      // The first camera not confirmed, and why.
      const std::string why = "not every camera was confirmed at its new address: " +
                              std::string(OutcomeName(notApplied->outcome)) + " (" +
                              notApplied->message + ")";
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.counters["cameras"] = kCameras;
  state.counters["parallel"] = static_cast<double>(run.parallel);
}

void Apply(benchmark::State& state) {
  DaemonProcess::Options options;
  options.cameras = kCameras;
  options.extraArguments = {"--boot-delay-ms", "500"};
  DaemonProcess daemon(options);
  qzr::device::AgentSetting setting;
  setting.targets = {daemon.Target()};
  setting.onvifRoutes = qzr::device::onvif::WsDiscoveryRoutes(setting.targets, std::nullopt);
  const std::vector<CameraChange> plans[] = {Plan(daemon, 130, kFirstQzrMac, std::nullopt),
                                             Plan(daemon, 20, kFirstQzrMac, std::nullopt)};
  MeasureApply(state, setting, plans);
}

// range(0) cameras at once; range(1): whether the cameras offer HTTPS (the
// agent then takes it and pins each certificate) or HTTP alone (an address
// change sends no password, so it may go in clear).
void ApplyOnvif(benchmark::State& state) {
  const ScratchPins pins;
  const uint16_t discoveryPort = FreeUdpPort();
  DaemonProcess::Options options;
  options.cameras = kCameras;
  options.extraArguments = {"--onvif-only",
                            "--first-mac",
                            "00:12:34:00:00:00",
                            "--onvif-port",
                            "8080",
                            "--onvif-https-port",
                            state.range(1) != 0 ? "8443" : "0",
                            "--onvif-discovery-port",
                            std::to_string(discoveryPort),
                            "--boot-delay-ms",
                            "500"};
  DaemonProcess daemon(options);
  qzr::device::AgentSetting setting;
  setting.targets = {daemon.Target()};
  setting.onvifRoutes = qzr::device::onvif::WsDiscoveryRoutes(
      setting.targets, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), discoveryPort));
  const std::vector<CameraChange> plans[] = {Plan(daemon, 130, kFirstOnvifMac, u"255.0.0.0"),
                                             Plan(daemon, 20, kFirstOnvifMac, u"255.0.0.0")};
  MeasureApply(state, setting, plans);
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

BENCHMARK(ApplyOnvif)
    ->ArgNames({"parallel", "https"})
    ->ArgsProduct({{1, 8, 16, 32}, {1, 0}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
