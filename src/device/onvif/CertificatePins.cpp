#include "device/onvif/CertificatePins.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/onvif/Digest.h"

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

constexpr std::string_view kDigestPrefix = "digest=";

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

// One entry a line: a name, a space, and the fingerprint or the Digest kept.
CertificatePins::Entries CertificatePins::Read() const {
  Entries entries;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.rfind(' ');
    if (space != std::string::npos && space > 0) {
      std::string value = line.substr(space + 1);
      const bool digest = value.starts_with(kDigestPrefix);
      entries[{line.substr(0, space), digest ? Kind::Digest : Kind::Certificate}] =
          digest ? value.substr(kDigestPrefix.size()) : std::move(value);
    }
  }
  return entries;
}

std::vector<std::string> CertificatePins::Kept(const Names& names, Kind kind) const {
  const Entries entries = Read();
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    const auto found = entries.find({name, kind});
    if (found != entries.end() &&
        std::find(kept.begin(), kept.end(), found->second) == kept.end()) {
      kept.push_back(found->second);
    }
  }
  return kept;
}

std::vector<std::string> CertificatePins::Find(const Names& names) const {
  return Kept(names, Kind::Certificate);
}

bool CertificatePins::Pin(const Names& names, const std::string& fingerprint) {
  return Update(names, Kind::Certificate, fingerprint,
                [](const std::string& kept, const std::string&) { return kept.empty(); });
}

int CertificatePins::DigestOffered(const Names& names) const {
  int strongest = 0;
  for (const std::string& kept : Kept(names, Kind::Digest)) {
    strongest = std::max(strongest, DigestStrengthNamed(kept));
  }
  return strongest;
}

bool CertificatePins::KeepDigest(const Names& names, int strength) {
  return Update(names, Kind::Digest, DigestStrengthName(strength),
                [](const std::string& kept, const std::string& value) {
                  return DigestStrengthNamed(kept) < DigestStrengthNamed(value);
                });
}

// Written whole to a side file and renamed over the old one, so that a
// crash never leaves half a file; under the lock, so that entries made side
// by side are all kept.
bool CertificatePins::Update(const Names& names, Kind kind, const std::string& value,
                             bool (*better)(const std::string& kept, const std::string& value)) {
  const bool fit = !names.empty() && std::none_of(names.begin(), names.end(), [](const auto& n) {
    return n.empty() || n.find_first_of(" \r\n") != std::string::npos;
  });
  if (!fit) {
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
  Entries entries = Read();
  bool changed = false;
  for (const std::string& name : names) {
    std::string& kept = entries[{name, kind}];
    if (better(kept, value)) {
      kept = value;
      changed = true;
    }
  }
  if (!changed) {
    return true;
  }
  const std::string side = path_ + ".new";
  {
    std::ofstream out(side, std::ios::trunc);
    for (const auto& [key, kept] : entries) {
      if (!kept.empty()) {
        out << key.first << ' ' << (key.second == Kind::Digest ? kDigestPrefix : "") << kept
            << '\n';
      }
    }
    if (!out.flush()) {
      return false;
    }
  }
  std::filesystem::rename(side, path, error);
  return !error;
}

} // namespace qzr::device::onvif
