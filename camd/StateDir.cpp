#include "StateDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace qzr::camd {
namespace {

constexpr off_t kMaxSettingsFile = 64 * 1024;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace

FileRead ReadSettingsFile(const std::string& path) {
  FileRead read;
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    read.missing = errno == ENOENT;
    read.reason = errno == ELOOP ? "it is a link" : std::strerror(errno);
    return read;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    read.reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    read.reason = "it is not a regular file";
  } else if (status.st_uid != ::geteuid()) {
    read.reason = "it belongs to user " + std::to_string(status.st_uid) +
                  ", not to the service's user " + std::to_string(::geteuid());
  } else if (status.st_size > kMaxSettingsFile) {
    read.reason = "it is too large";
  }
  if (!read.reason.empty()) {
    return read;
  }
  std::string content;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      read.reason = std::strerror(errno);
      return read;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  read.content = std::move(content);
  return read;
}

bool PrepareStateDir(const std::string& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  // Files another user could have planted there would be believed.
  if (status.st_uid != ::geteuid()) {
    error = "the state folder " + folder + " belongs to user " + std::to_string(status.st_uid) +
            ", not to the service's user " + std::to_string(::geteuid()) +
            "; give the service a folder of its own";
    return false;
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = "the state folder " + folder +
            " may be written by other users; give the service a folder of its own (mode 700)";
    return false;
  }
  if ((status.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    error = "cannot restrict " + folder + " to its owner: " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string SettingsPath(const std::string& folder, const protocol::Mac& mac) {
  return folder + "/" + protocol::ColonNotation(mac) + ".conf";
}

StartingCamera LoadCamera(const std::string& folder, CameraSettings factory) {
  const std::string path = SettingsPath(folder, factory.mac);
  FileRead read = ReadSettingsFile(path);
  if (read.missing) {
    return {std::move(factory), false};
  }
  std::string reason = std::move(read.reason);
  auto settings = read.content ? ParseSettings(*read.content, &reason) : std::nullopt;
  if (settings && settings->mac != factory.mac) {
    reason = "it belongs to another camera";
    settings.reset();
  }
  if (!settings) {
    std::cerr << "qzr-camd: camera " << protocol::ColonNotation(factory.mac)
              << " is locked: its settings " << path << " cannot be used (" << reason
              << "); repair or remove the file" << std::endl;
    return {std::move(factory), true};
  }
  return {std::move(*settings), false};
}

} // namespace qzr::camd
