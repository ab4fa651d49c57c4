#include "Run.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "device/protocol/MacNotation.h"
#include "text/Utf.h"
#include "wizard/AddressClash.h"

namespace qzr::camctl {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kConfirmInterval{200};

// Whether a camera with this MAC answers at this address.
bool AnswersAt(const std::vector<device::FoundCamera>& found, const protocol::Mac& mac,
               const std::string& address) {
  return std::any_of(found.begin(), found.end(), [&](const device::FoundCamera& c) {
    return c.mac == mac && c.address.to_string() == address;
  });
}

std::string Named(const CameraChange& change, const std::string& what) {
  return NameText(change.camera) + ": " + what;
}

std::string RefusalText(const Refusal& refusal) {
  const std::string message = text::ToUtf8(refusal.message);
  return refusal.option.empty() ? message : message + " (" + refusal.option + ")";
}

// Restarted cameras that answer the search at their new address become
// applied; those still missing when their wait is over, unconfirmed.
void Confirm(device::MixedDeviceAgent& searcher, std::vector<CameraResult>& results) {
  std::chrono::milliseconds longest{0};
  for (const CameraResult& result : results) {
    if (result.outcome == Outcome::Restarted) {
      longest = std::max(longest, result.restartWait);
    }
  }
  const auto deadline = Clock::now() + longest;
  auto waiting = [&] {
    return std::count_if(results.begin(), results.end(),
                         [](const CameraResult& r) { return r.outcome == Outcome::Restarted; });
  };
  while (waiting() > 0 && Clock::now() < deadline) {
    searcher.Search();
    for (CameraResult& result : results) {
      if (result.outcome == Outcome::Restarted &&
          AnswersAt(searcher.found(), result.mac, result.address)) {
        result.outcome = Outcome::Applied;
        result.message.clear();
      }
    }
    if (waiting() > 0) {
      std::this_thread::sleep_for(kConfirmInterval);
    }
  }
  for (CameraResult& result : results) {
    if (result.outcome == Outcome::Restarted) {
      result.outcome = Outcome::Unconfirmed;
      result.message += (result.message.empty() ? "" : " ") +
                        std::string("The camera did not answer at ") + result.address + " within " +
                        std::to_string(result.restartWait.count() / 1000) + " s.";
    }
  }
}

// What the change would write in clear to this camera: a new password or
// key, or the login's password as the first administrator's of a camera with
// no user yet; nothing when all of it would be sealed or encrypted.
std::optional<std::string> SecretInClear(device::MixedDeviceAgent& searcher,
                                         const device::FoundCamera& camera,
                                         const CameraChange& change) {
  PointAt(searcher, camera);
  if (!searcher.PasswordsInClear()) {
    return std::nullopt;
  }
  if (change.newPassword || change.wireless.newKey) {
    return "the new password or key";
  }
  // Asked without credentials, as the login would.
  if (searcher.LoginState() == device::kAdministratorLoginExpected &&
      searcher.WritesLoginPassword()) {
    return "the login's password, as the first administrator's of a camera that says it has no "
           "user yet,";
  }
  return std::nullopt;
}

} // namespace

std::string CheckBeforeWriting(device::MixedDeviceAgent& searcher,
                               const std::vector<CameraChange>& changes, const RunOptions& options,
                               bool pageChecks) {
  const std::vector<device::FoundCamera>& found = searcher.found();
  const std::vector<wizard::ListedCamera> listed = wizard::ListedCameras(searcher);
  std::vector<const device::FoundCamera*> picked;
  for (const CameraChange& change : changes) {
    const NameMatch match = FindNamed(found, change.camera);
    const device::FoundCamera* camera = match.camera;
    if (camera == nullptr) {
      return match.refusal;
    }
    if (std::find(picked.begin(), picked.end(), camera) != picked.end()) {
      return Named(change, "the camera " + CandidateLine(*camera) + " is planned twice");
    }
    picked.push_back(camera);
    const std::u16string ip = text::FromUtf8(camera->address.to_string());
    const std::u16string mask = camera->protocol == device::DeviceProtocol::Onvif
                                    ? u""
                                    : text::FromUtf8(camera->mask.to_string());
    if (!pageChecks) {
      // The repair road takes the values as given, as its dialog does.
    } else if (const auto refusal =
                   CheckChange(change, ip, mask, protocol::IsWirelessModel(camera->deviceType))) {
      return Named(change, RefusalText(*refusal));
    }
    const auto clash =
        change.ip && !options.force
            ? wizard::OtherCameraAt(listed, *change.ip,
                                    text::FromUtf8(protocol::AgentNotation(camera->mac)))
            : std::nullopt;
    if (clash) {
      return Named(change, text::ToUtf8(wizard::AddressClashMessage(*change.ip, *clash)) +
                               " (--force takes it all the same)");
    }
    if (const auto secret =
            options.allowCleartext ? std::nullopt : SecretInClear(searcher, *camera, change)) {
      return Named(change, "the camera offers no encrypted connection: " + *secret +
                               " would cross the network in clear (--allow-cleartext writes it "
                               "all the same)");
    }
  }
  return {};
}

std::vector<CameraResult> Run(device::MixedDeviceAgent& searcher, const AgentMaker& makeAgent,
                              const std::vector<CameraChange>& changes, const Road& road,
                              const RunOptions& options, Progress& progress) {
  const std::vector<device::FoundCamera> found = searcher.found();
  std::vector<CameraResult> results(changes.size());
  std::atomic<size_t> next{0};
  std::mutex reporting;
  progress.Started(changes.size());
  auto work = [&] {
    // The agent is single-threaded: each worker has its own.
    const std::unique_ptr<device::DeviceAgent> agent = makeAgent();
    agent->AllowPasswordsInClear(options.allowCleartext);
    for (size_t i = next++; i < changes.size(); i = next++) {
      results[i] = road(*agent, *FindNamed(found, changes[i].camera).camera, changes[i]);
      const std::lock_guard lock(reporting);
      progress.Finished(results[i]);
    }
  };
  const size_t workers = std::clamp<size_t>(options.parallel, 1, changes.size());
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w) {
    threads.emplace_back(work);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const auto restarted = std::count_if(results.begin(), results.end(), [](const CameraResult& r) {
    return r.outcome == Outcome::Restarted;
  });
  if (restarted > 0) {
    progress.Confirming(static_cast<size_t>(restarted));
    Confirm(searcher, results);
  }
  progress.Done();
  return results;
}

} // namespace qzr::camctl
