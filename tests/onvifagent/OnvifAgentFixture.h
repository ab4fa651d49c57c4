/*
 * Starts a qzr-camd daemon on loopback with its ONVIF options, fills a camera directory shared by
 * every agent, and builds OnvifDeviceAgents that keep certificate pins in a per-test temporary
 * directory. The directory is filled by hand through List or by a WS-Discovery probe through
 * Search. Start must run first for Search, Agent and Connected, which dereference daemon_. List
 * adds an HTTPS xaddr only after Start(..., true) has set https_. Clearing or relisting the
 * directory changes what every later agent is given.
 */
#pragma once

// The ONVIF device agent's tests against the real qzr-camd on loopback: a
// daemon of cameras with an ONVIF face, and agents pointed at them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DaemonProcess.h"
#include "device/onvif/OnvifDeviceAgent.h"
#include "device/onvif/WsDiscovery.h"

namespace onvif_agent_test {

using qzr::device::ApplyState;
using qzr::device::CallOutcome;
using namespace qzr::device::onvif;
namespace device = qzr::device;

constexpr uint16_t kHttpPort = 8080;
constexpr uint16_t kHttpsPort = 8443;

inline std::u16string U(const std::string& text) {
  return {text.begin(), text.end()};
}

inline bool Contains(const std::u16string& text, std::u16string_view part) {
  return text.find(part) != std::u16string::npos;
}

// Binds port 0 so the system picks a free port, and returns its number; the socket closes on
// return, so the port is not held for the daemon.
inline uint16_t FreeUdpPort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

// Polls every 50 ms for up to 20 s, then checks once more after the deadline, so a condition that
// turns true at the last moment still passes.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

class OnvifAgentTest : public testing::Test {
protected:
  OnvifAgentTest() {
    // mkdtemp replaces the six X's in place and creates the directory under which the pins file is
    // kept.
    char pattern[] = "/tmp/qzr-onvif-pins-XXXXXX";
    pinsDir_ = mkdtemp(pattern);
  }
  ~OnvifAgentTest() override {
    // The daemon is stopped before the pins directory is removed, and remove_all's error is
    // swallowed so teardown does not throw.
    daemon_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(pinsDir_, ignored);
  }

  // Starts cameras that speak ONVIF (over HTTPS too when asked).
  void Start(std::vector<std::string> extra, bool https = false, int cameras = 1) {
    // Each Start picks a new discovery port, which Search later probes.
    discoveryPort_ = FreeUdpPort();
    std::vector<std::string> arguments = {"--onvif-port", std::to_string(kHttpPort),
                                          "--onvif-discovery-port", std::to_string(discoveryPort_)};
    if (https) {
      arguments.insert(arguments.end(), {"--onvif-https-port", std::to_string(kHttpsPort)});
    }
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    DaemonProcess::Options options;
    options.cameras = cameras;
    options.extraArguments = std::move(arguments);
    daemon_ = std::make_unique<DaemonProcess>(std::move(options));
    https_ = https;
  }

  // Lists a camera at address in the directory, as a search would.
  void List(const std::string& address, int camera = 0) {
    OnvifCamera listed;
    // The endpoint reference carries the camera index, so pins stored under it read back as
    // "urn:uuid:test-camera-0" for camera 0.
    listed.endpointReference = "urn:uuid:test-camera-" + std::to_string(camera);
    listed.address = asio::ip::make_address_v4(address);
    listed.xaddrs = {"http://" + address + ":" + std::to_string(kHttpPort) +
                     "/onvif/device_service"};
    if (https_) {
      listed.xaddrs.push_back("https://" + address + ":" + std::to_string(kHttpsPort) +
                              "/onvif/device_service");
    }
    (*directory_)[listed.address] = listed;
  }

  // A WS-Discovery search of the daemon (and of more routes, when given);
  // its cameras go into the directory, the first heard at an address first.
  std::vector<OnvifCamera> Search(const std::vector<qzr::protocol::Route>& more = {}) {
    asio::io_context io;
    auto routes = WsDiscoveryRoutes(
        {daemon_->Target()},
        asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), discoveryPort_));
    routes.insert(routes.end(), more.begin(), more.end());
    const auto cameras = WsSearch(io, routes);
    // Only cameras heard in this search remain, and emplace keeps the first answer for an address
    // over later ones.
    directory_->clear();
    for (const OnvifCamera& camera : cameras) {
      directory_->emplace(camera.address, camera);
    }
    return cameras;
  }

  std::unique_ptr<OnvifDeviceAgent> Agent(const std::string& address) {
    auto agent =
        std::make_unique<OnvifDeviceAgent>(std::vector<device::DiscoveryTarget>{daemon_->Target()},
                                           directory_, CertificatePins(pinsDir_ + "/onvif-pins"));
    agent->TargetIp(U(address));
    return agent;
  }

  // An agent connected to camera n, listed at its address.
  std::unique_ptr<OnvifDeviceAgent> Connected(int camera = 0) {
    List(daemon_->CameraAddress(camera), camera);
    auto agent = Agent(daemon_->CameraAddress(camera));
    // EXPECT rather than ASSERT, so the agent is still returned on failure, with its refusal text
    // in the message.
    EXPECT_EQ(agent->Connect(), device::kConnected)
        << std::string(agent->LastRefusal().begin(), agent->LastRefusal().end());
    return agent;
  }

  std::string pinsDir_;
  bool https_ = false;
  uint16_t discoveryPort_ = 0;
  std::shared_ptr<OnvifDirectory> directory_ = std::make_shared<OnvifDirectory>();
  std::unique_ptr<DaemonProcess> daemon_;
};

} // namespace onvif_agent_test
