#include "device/onvif/CertificatePins.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qzr::device::onvif {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Holds an exclusive lock on a file beside the pins while alive: agents that
// pin side by side, in one program or several, take turns to read, add and
// write, so no pin is lost.
class PinFileLock {
public:
  explicit PinFileLock(const std::string& path)
      : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~PinFileLock() {
    if (fd_ >= 0) {
      close(fd_); // releases the lock
    }
  }
  PinFileLock(const PinFileLock&) = delete;
  PinFileLock& operator=(const PinFileLock&) = delete;

  bool held() const { return fd_ >= 0; }

private:
  int fd_;
};

} // namespace

std::string CertificatePins::DefaultPath() {
  if (std::string path = Environment("QZR_ONVIF_PINS"); !path.empty()) {
    return path;
  }
  std::string state = Environment("XDG_STATE_HOME");
  if (state.empty()) {
    state = Environment("HOME") + "/.local/state";
  }
  return state + "/qzr-setup/onvif-pins";
}

CertificatePins::CertificatePins(std::string path) : path_(std::move(path)) {}

// One pin a line: the endpoint reference, a space, the fingerprint.
std::map<std::string, std::string> CertificatePins::Read() const {
  std::map<std::string, std::string> pins;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.rfind(' ');
    if (space != std::string::npos && space > 0) {
      pins[line.substr(0, space)] = line.substr(space + 1);
    }
  }
  return pins;
}

std::optional<std::string> CertificatePins::Find(const std::string& camera) const {
  const auto pins = Read();
  const auto found = pins.find(camera);
  if (found == pins.end()) {
    return std::nullopt;
  }
  return found->second;
}

// Written whole to a side file and renamed over the old one, so that a
// crash never leaves half a file; under the lock, so that pins made side by
// side are all kept.
bool CertificatePins::Pin(const std::string& camera, const std::string& fingerprint) {
  if (camera.empty() || camera.find_first_of(" \r\n") != std::string::npos) {
    return false;
  }
  std::error_code error;
  const std::filesystem::path path(path_);
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  const PinFileLock lock(path_);
  if (!lock.held()) {
    return false;
  }
  auto pins = Read();
  pins[camera] = fingerprint;
  const std::string side = path_ + ".new";
  {
    std::ofstream out(side, std::ios::trunc);
    for (const auto& [name, print] : pins) {
      out << name << ' ' << print << '\n';
    }
    if (!out.flush()) {
      return false;
    }
  }
  std::filesystem::rename(side, path, error);
  return !error;
}

} // namespace qzr::device::onvif
