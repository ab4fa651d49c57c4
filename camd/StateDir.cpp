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

// The whole file, or nothing with the reason; links are not followed.
std::optional<std::string> ReadSettingsFile(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  std::string content;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxSettingsFile) {
    reason = "not a regular settings file";
    ::close(fd);
    return std::nullopt;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      reason = std::strerror(errno);
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

} // namespace

bool PrepareStateDir(const std::string& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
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
  std::string reason;
  const auto content = ReadSettingsFile(path, reason);
  if (!content && errno == ENOENT) {
    return {std::move(factory), false};
  }
  auto settings = content ? ParseSettings(*content) : std::nullopt;
  if (content && !settings) {
    reason = "it holds a value the camera cannot use";
  } else if (settings && settings->mac != factory.mac) {
    reason = "it belongs to another camera";
    settings.reset();
  }
  if (!settings) {
    std::cerr << "qzr-camd: camera " << protocol::ColonNotation(factory.mac)
              << " is locked: its settings " << path << " cannot be read (" << reason
              << "); repair or remove the file" << std::endl;
    return {std::move(factory), true};
  }
  return {std::move(*settings), false};
}

} // namespace qzr::camd
