#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Configure.h"
#include "device/MixedDeviceAgent.h"

// Runs one road (configure or repair) over many cameras: everything is
// checked before the first camera is touched, then bounded parallel workers
// (one agent each) write and restart, then searches confirm that each
// restarted camera answers at its new address.
namespace qzr::camctl {

// Makes the configuration agent of one worker.
using AgentMaker = std::function<std::unique_ptr<device::DeviceAgent>()>;

// What to do with one camera, on an agent of the worker's own.
using Road = std::function<CameraResult(device::DeviceAgent&, const device::FoundCamera&,
                                        const CameraChange&)>;

// Told of each camera as its result becomes known, and when the run waits
// for restarted cameras. Called from the workers, one call at a time.
class Progress {
public:
  virtual ~Progress() = default;
  virtual void Started(size_t cameras) = 0;
  virtual void Finished(const CameraResult& result) = 0;
  virtual void Confirming(size_t restarted) = 0;
  virtual void Done() = 0;
};

struct RunOptions {
  unsigned parallel = 8;
  bool force = false; // take addresses that other cameras answer at
  // Write passwords and keys to cameras that would take them only in clear.
  bool allowCleartext = false;
};

// Why the changes cannot start, naming the camera and the option: a name
// that picks no camera of the search or several (listed), one camera named
// twice, a value the pages refuse, an address that
// another camera answers at (unless options.force), a password or key for a
// camera that would get it in clear (unless options.allowCleartext), all as
// searcher found them. Empty when they can.
// pageChecks: run the wizard pages' checks (the repair road has none).
std::string CheckBeforeWriting(device::MixedDeviceAgent& searcher,
                               const std::vector<CameraChange>& changes, const RunOptions& options,
                               bool pageChecks);

// Runs road over every change (each names one camera of the search, as
// CheckBeforeWriting made sure)
// and confirms the restarts with searches by searcher. One result per
// change, in their order.
std::vector<CameraResult> Run(device::MixedDeviceAgent& searcher, const AgentMaker& makeAgent,
                              const std::vector<CameraChange>& changes, const Road& road,
                              const RunOptions& options, Progress& progress);

} // namespace qzr::camctl
