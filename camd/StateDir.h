#pragma once

#include <optional>
#include <string>

#include "CameraSettings.h"
#include "Daemon.h"

// Where the cameras keep their settings across restarts: one file per camera,
// <folder>/<MAC>.conf, in a folder only the service may read.
namespace qzr::camd {

// Makes the folder with mode 0700, or narrows an existing one to it; false
// with the reason when it is not a folder (a link is not followed), belongs
// to another user, or other users may write in it.
bool PrepareStateDir(const std::string& folder, std::string& error);

struct FileRead {
  std::optional<std::string> content;
  bool missing = false; // there is no file at all
  std::string reason;   // why it could not be read
};

// A whole file of the state folder. It is opened without following a link
// and without blocking (a FIFO in its place must not hang the service), and
// taken only when it is a small regular file of the service's own user.
FileRead ReadSettingsFile(const std::string& path);

// The path of a camera's settings file.
std::string SettingsPath(const std::string& folder, const protocol::Mac& mac);

// The camera as its file left it: the factory settings when it has no file
// yet; locked, with its factory identity, when the file cannot be read (not
// a regular file of the service's own user: a link, a FIFO, another user's
// file) or is not exactly one line per key, every key once, with values the
// camera would take. A locked camera is never reset to the factory login: it says so
// in the log and takes no login until the file is repaired.
StartingCamera LoadCamera(const std::string& folder, CameraSettings factory);

} // namespace qzr::camd
