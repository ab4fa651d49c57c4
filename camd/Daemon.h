#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Camera.h"
#include "admission/SourceBudgets.h"
#include "device/protocol/Datagram.h"

// The camera service on the network: one discovery socket answering for all
// simulated cameras, and per camera a configuration listener on its own
// address. Single-threaded: everything runs on one io_context.
namespace qzr::camd {

namespace admission {
class LoginAdmission;
}

struct DaemonOptions {
  // 0.0.0.0: datagrams are taken on every interface, as a real camera does.
  std::string discoveryAddress = "127.0.0.1";
  uint16_t discoveryPort = protocol::kDiscoveryPort;
  uint16_t configPort = protocol::kConfigPort;
  std::string stateDir; // empty: settings live in memory only
  std::chrono::milliseconds bootDelay{2000};
  // How soon a connection (or a login by datagram) must start a login, and
  // a login under way send its proof.
  std::chrono::milliseconds loginDeadline{10000};
  double dropRate = 0;        // share of datagrams lost on purpose, both ways
  uint32_t dropSeed = 0;      // seeds the choice of the datagrams lost
  std::vector<size_t> silent; // cameras that listen nowhere at their first address
  bool qzrFace = true;        // false: no QZR discovery, no QZR sessions (another face only)
};

// Counts of what the service refused, for tests and for the operator.
struct DaemonCounters {
  uint64_t malformed = 0;
  uint64_t dropped = 0;
  uint64_t refusedSealed = 0;      // sealed messages that did not open
  uint64_t refusedConnections = 0; // over a cap, or past the login deadline
  uint64_t probesIgnored = 0;      // too small, or from a source that probes too often
  uint64_t unpadded = 0;           // requests without a login smaller than their answers may be
  uint64_t strayProofs = 0;        // login proofs that named no login under way
  uint64_t loginStartsIgnored = 0; // over a source's budget or share
};

// One camera as the service starts it: its settings, and whether they could
// not be read (a locked camera takes no login).
struct StartingCamera {
  CameraSettings settings;
  bool locked = false;
};

// How a camera answers a datagram: straight back to the sender when it can
// reach it (a simulator on one address, or a sender on the camera's own
// subnet), and otherwise by limited broadcast out of the interface the
// datagram came in on, which reaches the sender on that segment even though
// the camera has no route to its address.
protocol::Route AnswerRoute(const CameraSettings& camera, const protocol::Arrival& request,
                            bool onEveryInterface);

class Daemon {
public:
  Daemon(asio::io_context& io, DaemonOptions options, std::vector<StartingCamera> cameras);
  ~Daemon();

  // Binds the discovery socket and the cameras' listeners. Throws when the
  // discovery socket cannot be bound.
  void Start();

  const DaemonCounters& counters() const { return counters_; }

  // The door for the cameras' other face (ONVIF): a camera's settings, saved
  // as Restart saves them, adopted at once or by the same restart. The
  // listener hears a camera go down for a restart (false) and come back.
  size_t cameraCount() const { return hosts_.size(); }
  const CameraSettings& Settings(size_t camera) const;
  bool Booting(size_t camera) const;
  bool Save(size_t camera, const CameraSettings& settings) const;
  void Adopt(size_t camera, CameraSettings settings);
  void Restart(size_t camera, CameraSettings settings);
  void OnRestart(std::function<void(size_t camera, bool up)> listener) {
    restartListener_ = std::move(listener);
  }
  // Who may test a password on a camera, and when: the other face's
  // guesses take their turns with the QZR face's login starts, at one pace
  // per camera.
  admission::LoginAdmission& Admission(size_t camera);
  // Whether to lose this datagram (--drop-rate), on either face.
  bool Drop();

private:
  class Host;
  class Connection;

  void Receive();
  void Told(const Host& host, bool up);
  void OnDatagram(std::string_view bytes, const protocol::Arrival& arrival);
  void AnswerProbe(const protocol::Message& probe, size_t probeSize,
                   const protocol::Arrival& arrival);
  protocol::Route AnswerRouteOf(const Host& host, const protocol::Arrival& arrival) const;
  void SendDatagram(std::string_view bytes, const protocol::Route& route);

  asio::io_context& io_;
  DaemonOptions options_;
  asio::ip::udp::socket discovery_;
  std::vector<std::unique_ptr<Host>> hosts_;
  std::map<protocol::Mac, Host*> byMac_;
  bool onEveryInterface_ = false;
  std::array<char, protocol::kHeaderSize + protocol::kMaxPayload + 1> buffer_{};
  DaemonCounters counters_;
  admission::SourceBudgets probeBudgets_;
  std::mt19937 random_{options_.dropSeed};
  std::function<void(size_t, bool)> restartListener_;
};

} // namespace qzr::camd
