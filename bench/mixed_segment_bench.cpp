// One search of a real (virtual) segment with 50 QZR cameras and 50 ONVIF
// cameras of another make, each in its own network namespace with its own
// qzr-camd, every camera losing 5% of its datagrams each way (--drop-rate,
// with a seed, on both faces). Counts how many of 100 searches list all 100
// cameras, and the longest single search. The machine's load shows in the
// longest search: 100 daemons share its cores with the agent. Needs root (CAP_NET_ADMIN) and
// iproute2; the namespaces are removed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "VirtualSegment.h"
#include "device/MixedDeviceAgent.h"

namespace {

constexpr int kEachKind = 50;
constexpr const char* kDropRate = "0.05";

std::string Hex(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Camera n of a kind: QZR cameras at .100 and up, ONVIF ones at .160 and up.
VirtualSegment::Camera Placed(bool onvif, int n) {
  const std::string address = "10.77.0." + std::to_string((onvif ? 160 : 100) + n);
  const std::string mac = (onvif ? "00:12:34:77:02:" : "02:51:5A:77:01:") + Hex(n);
  return {{{0, address + "/24"}}, mac, address};
}

void MixedSegmentSearch(benchmark::State& state) {
  if (const std::string why = VirtualSegment::WhyUnavailable(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  unsetenv("QZR_DISCOVERY");
  unsetenv("QZR_ONVIF_DISCOVERY");
  VirtualSegment segment({"10.77.0.1/24"});
  for (int n = 0; n < kEachKind; ++n) {
    const std::string seed = std::to_string(1000 + n);
    segment.AddCamera(Placed(false, n), {"--drop-rate", kDropRate, "--seed", seed});
    segment.AddCamera(Placed(true, n),
                      {"--onvif-only", "--onvif-discovery-address", "0.0.0.0", "--onvif-https-port",
                       "0", "--drop-rate", kDropRate, "--seed", seed},
                      true);
  }
  const VirtualSegment::InsideComputer inside(segment);
  std::string error;
  const auto setting = qzr::device::AgentSettingFromEnvironment(error);
  if (!setting) {
    state.SkipWithError(error.c_str());
    return;
  }
  qzr::device::MixedDeviceAgent agent(*setting);
  int fewest = 2 * kEachKind;
  int fewestQzr = kEachKind;
  int fewestOnvif = kEachKind;
  int64_t complete = 0;
  double longest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    agent.Search();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    longest = std::max(longest, took.count());
    fewest = std::min(fewest, agent.DeviceCount());
    complete += agent.DeviceCount() == 2 * kEachKind ? 1 : 0;
    const auto onvif = std::count_if(agent.found().begin(), agent.found().end(), [](const auto& c) {
      return c.protocol == qzr::device::DeviceProtocol::Onvif;
    });
    fewestOnvif = std::min(fewestOnvif, static_cast<int>(onvif));
    fewestQzr = std::min(fewestQzr, agent.DeviceCount() - static_cast<int>(onvif));
    // As an installer would: a camera answers 4 new probes a second from
    // one asker (after a burst of 16), and a search sends 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  state.counters["complete_searches"] = static_cast<double>(complete);
  state.counters["fewest_found"] = fewest;
  state.counters["fewest_qzr"] = fewestQzr;
  state.counters["fewest_onvif"] = fewestOnvif;
  state.counters["longest_ms"] = longest * 1000;
}

BENCHMARK(MixedSegmentSearch)->Iterations(100)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
