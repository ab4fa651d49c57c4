#pragma once

#include <asio.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Stands between the agent and a qzr-camd on loopback: a configuration
// connection to one camera and the datagrams to the discovery socket pass
// through it. It keeps every byte the agent sends, and can lose the next
// message in either direction, as a network might.
class Relay {
public:
  // streamAddress: where the relay takes the agent's connection (port 8481),
  // forwarded to camera; datagrams to the relay's datagram endpoint go on
  // to discovery.
  Relay(const std::string& streamAddress, const asio::ip::tcp::endpoint& camera,
        const asio::ip::udp::endpoint& discovery);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  asio::ip::udp::endpoint datagramEndpoint() const { return datagram_.local_endpoint(); }
  // Everything the agent sent so far.
  std::string Sent();
  // Every datagram relayed so far, both ways, as a listener records them.
  std::vector<std::string> Datagrams();
  // The next answer from the camera is lost (a connection then breaks).
  void LoseNextAnswer();
  // The next request from the agent is lost (a connection then breaks).
  void LoseNextRequest();

private:
  class Pipe;
  void Accept();
  void ReceiveDatagram();

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::endpoint camera_;
  asio::ip::udp::socket datagram_;
  asio::ip::udp::endpoint discovery_;
  asio::ip::udp::endpoint agent_;
  asio::ip::udp::endpoint from_;
  std::array<char, 65536> buffer_{};
  std::mutex mutex_;
  std::string sent_;
  std::vector<std::string> datagrams_;
  bool loseAnswer_ = false;
  bool loseRequest_ = false;
  std::thread thread_;
};
