#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/NetworkDeviceAgent.h"

// Starts qzr-camd (arguments[0] is the program, looked up in PATH when it has
// no slash) and returns its process id once it has printed its ready line;
// throws when it does not start. Its standard output is closed then.
pid_t StartUntilReady(std::vector<std::string> arguments);

// Whether a camera takes configuration connections at the address now; and
// waiting for that, up to a generous deadline: a camera restarted with the
// address is back once it does. False when none did in time.
bool TakesConnectionsAt(const std::string& address);
bool AwaitCameraAt(const std::string& address);

// A qzr-camd process on loopback for tests and benchmarks. Each instance
// takes its own 127.x.y.0/24 block (from the process id and a counter), so
// tests running side by side never share an address.
class DaemonProcess {
public:
  struct Options {
    int cameras = 3;
    std::vector<std::string> extraArguments;
    bool keepStateDir = false;
  };

  explicit DaemonProcess(Options options);
  ~DaemonProcess();
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  // The address of camera n, and an address in the same block on which no
  // camera listens.
  std::string CameraAddress(int n) const;
  std::string SpareAddress(int n) const;
  const std::string& stateDir() const { return stateDir_; }
  pid_t pid() const { return pid_; }
  qzr::device::DiscoveryTarget Target() const;

  // Whether the process has ended (it is reaped then); Start brings it back.
  bool Ended();
  // Stops the process at once (SIGKILL), as a power cut would.
  void Kill();
  // Starts it again with the same options and state directory.
  void Start();

private:
  std::string Block() const;

  Options options_;
  int blockHigh_;
  int blockLow_;
  std::string stateDir_;
  pid_t pid_ = -1;
};
