#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Daemon.h"
#include "DeviceService.h"
#include "Discovery.h"
#include "admission/SourceBudgets.h"

// The simulated cameras' ONVIF face on the network: one WS-Discovery socket
// answering for every camera, and per camera the device service over HTTP
// (and HTTPS) on its own address. Runs on the service's io_context, beside
// the QZR face, and reaches each camera's settings through the daemon.
namespace qzr::camd::onvif {

struct FaceOptions {
  ServiceOptions service;
  // 0.0.0.0: probes are taken on every interface, multicast included, and
  // Hello and Bye go to the multicast group, as a camera on a segment does.
  std::string discoveryAddress = "127.0.0.1";
  uint16_t discoveryPort = discovery::kPort;
  // Where Hello and Bye go on loopback runs (nowhere when unset).
  std::optional<asio::ip::udp::endpoint> announceTo;
  std::string stateDir; // keeps the HTTPS certificate
  // Quirks of single cameras (by index), beside those of service.quirks.
  std::map<size_t, Quirks> cameraQuirks;
  // On loopback runs, the MAC that every camera's MacAddress scope tells, as
  // ONVIF cameras behind one link all show the link's MAC on a segment.
  std::optional<protocol::Mac> scopeMac;
};

struct FaceCounters {
  uint64_t probesAnswered = 0;
  // Answered by no camera: other types, repeated MessageIDs, another
  // camera's scopes, or no answer left in the budget.
  uint64_t probesIgnored = 0;
  uint64_t answersWithheld = 0; // over their asker's budget
  uint64_t malformed = 0;       // datagrams that are no probe
  uint64_t refusedConnections = 0;
};

class Face {
public:
  Face(asio::io_context& io, Daemon& daemon, FaceOptions options);
  ~Face();

  // Binds the discovery socket and the cameras' listeners and says Hello;
  // throws when the discovery socket cannot be bound.
  void Start();
  // Says Bye for every camera that is up.
  void Stop();

  const FaceCounters& counters() const { return counters_; }

private:
  class Camera;
  class ConnectionBase;
  template <typename Stream> class Connection;

  void Receive();
  void OnDatagram(std::string_view bytes, const asio::ip::udp::endpoint& sender);
  bool FirstTime(const std::string& messageId);
  void SendLater(std::shared_ptr<std::string> message, const asio::ip::udp::endpoint& to,
                 const std::string& from);
  void Announce(const std::string& message);
  void OnRestart(size_t camera, bool up);

  asio::io_context& io_;
  Daemon& daemon_;
  FaceOptions options_;
  std::unique_ptr<asio::ssl::context> tls_;
  asio::ip::udp::socket socket_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  std::vector<asio::ip::address_v4> interfaces_; // multicast on a segment
  std::array<char, 65536> buffer_{};
  asio::ip::udp::endpoint sender_;
  FaceCounters counters_;
  discovery::Sequence sequence_;
  std::set<std::string> seenIds_;
  std::deque<std::string> seenOrder_;
  admission::SourceBudgets answerBytes_; // answer bytes per source
  size_t firstToAnswer_ = 0;
  std::mt19937 random_{std::random_device{}()};
};

} // namespace qzr::camd::onvif
