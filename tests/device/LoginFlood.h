#pragma once

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "DaemonProcess.h"
#include "device/protocol/Message.h"

// Floods a qzr-camd on loopback as an attacker without the password would:
// replayed and forged login messages of every kind by datagram, from several
// source addresses at a set rate, and idle connections from other sources
// that are opened again as soon as the camera closes them.
class LoginFlood {
public:
  struct Options {
    asio::ip::udp::endpoint discovery;       // the datagram road
    std::vector<qzr::protocol::Mac> cameras; // flooded by MAC, in turn
    std::vector<std::string> sources;        // where the datagrams come from
    size_t messages = 0;                     // datagrams in all
    double perSecond = 10000;
    asio::ip::tcp::endpoint idleTarget;   // where the idle connections go
    std::vector<std::string> idleSources; // each keeps idlePerSource open
    size_t idlePerSource = 4;
  };

  // Starts at once; runs until every datagram is sent and Stop is called.
  explicit LoginFlood(Options options);
  ~LoginFlood();
  LoginFlood(const LoginFlood&) = delete;
  LoginFlood& operator=(const LoginFlood&) = delete;

  // Blocks until every datagram is sent.
  void WaitUntilSent();
  void Stop();

  uint64_t sent() const { return sent_; }
  uint64_t connectionsOpened() const { return connectionsOpened_; }

private:
  void SendDatagrams();
  void HoldIdleConnections();
  void OpenIdle(const asio::ip::address& source);
  void Reopen(const asio::ip::address& source);

  static constexpr std::chrono::milliseconds kReopenDelay{10};

  Options options_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::atomic<uint64_t> connectionsOpened_{0};
  asio::io_context idleIo_;
  std::thread sender_;
  std::thread idler_;
};

class DaemonProcess;

// Whether the right password (the factory's) logs into camera n of daemon
// with a fresh agent: by connection, or by MAC when the camera does not
// answer at its address. Its datagrams come from source when one is given
// (a loopback address), as from another computer.
bool RightPasswordLogsIn(const DaemonProcess& daemon, int camera, const std::string& source = {});

// The flooded daemon of the flood test and benchmark: two cameras, the second
// one reachable by MAC only.
DaemonProcess::Options TwoCamerasOneByMac();

// messages datagrams at perSecond against both cameras, from four sources,
// while four other sources hold idle connections to the first camera.
LoginFlood::Options FloodOfBothCameras(const DaemonProcess& daemon, size_t messages,
                                       double perSecond);
