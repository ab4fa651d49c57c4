#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceAgent.h"
#include "device/DiscoveryTargets.h"
#include "device/protocol/Message.h"

namespace qzr::device {

// One camera found by Search.
struct FoundCamera {
  protocol::Mac mac{};
  asio::ip::address_v4 address;
  asio::ip::address_v4 mask;
  asio::ip::address_v4 gateway;
  std::string text;
  int32_t deviceType = 0;
  unsigned interfaceIndex = 0; // the interface its answer came in on
};

// The interface each camera was last heard on, by MAC. The agents of one
// program share it, so that the configuration instance reaches a camera by
// MAC out of the interface on which the searching instance heard it.
using InterfacesHeardOn = std::map<protocol::Mac, unsigned>;

// The device agent over the network: discovery by UDP probe, configuration
// over TCP to the camera's address, and the repair path by MAC through the
// discovery channel when the camera does not answer at its address. It only
// ever contacts the discovery targets and addresses inside the networks they
// search (the configuration instance, which never searches, included). On a
// real segment, probes and the repair path's datagrams go to the limited
// broadcast address out of one interface at a time, and a camera on another
// subnet answers the same way, so a camera is reached whatever its address.
class NetworkDeviceAgent : public DeviceAgent {
public:
  explicit NetworkDeviceAgent(std::vector<DiscoveryTarget> targets,
                              std::shared_ptr<InterfacesHeardOn> heardOn = nullptr);
  ~NetworkDeviceAgent() override;

  // How long the calls may take.
  // Probes go out four times: a camera is missed only when all four probes
  // or all four of its answers are lost.
  static constexpr std::chrono::milliseconds kProbeTimes[] = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(40), std::chrono::milliseconds(80),
      std::chrono::milliseconds(150)};
  static constexpr std::chrono::milliseconds kSearchQuietPeriod{60};
  static constexpr std::chrono::milliseconds kSearchLimit{1500};
  static constexpr std::chrono::milliseconds kConnectTimeout{800};
  static constexpr std::chrono::milliseconds kRequestTimeout{1500};
  // A refused login is answered late on purpose (up to 3.2 s by the camera).
  static constexpr std::chrono::milliseconds kLoginTimeout{5000};
  static constexpr int kDatagramAttempts = 3;
  static constexpr std::chrono::milliseconds kDatagramAttemptTimeout{400};

  void Search() override;
  int32_t DeviceCount() override;
  void DeviceIndex(int32_t index) override;
  std::u16string DeviceMac() override;
  std::u16string DeviceIp() override;
  std::u16string DeviceSubnetMask() override;
  std::u16string DeviceGateway() override;
  std::u16string DeviceText() override;
  void ModeFlag(int32_t flag) override;

  void TargetIp(std::u16string_view address) override;
  std::u16string TargetMac() override;
  void TargetMac(std::u16string_view mac) override;
  void TargetPort(int32_t port) override;
  int32_t Connect() override;
  int32_t LoginState() override;
  int32_t Login(std::u16string_view id, std::u16string_view password) override;
  int32_t GetIntParam(std::u16string_view name) override;
  std::u16string GetStrParam(std::u16string_view name) override;
  bool SetParam(std::u16string_view name, int16_t value) override;
  bool SetParam(std::u16string_view name, std::u16string_view value) override;
  bool SetNetwork(std::u16string_view address, std::u16string_view mask,
                  std::u16string_view gateway) override;
  bool Restart(int32_t apply, int32_t reserved) override;
  std::u16string LastRefusal() override;
  CallOutcome LastOutcome() override;
  bool InsideSearchedNetworks(std::u16string_view address) override;

  const std::vector<FoundCamera>& found() const { return found_; }

private:
  class Channel;

  // Sends request to the target camera and waits for its answer.
  std::optional<protocol::Message> Exchange(protocol::Message request,
                                            std::chrono::milliseconds timeout, bool retry);
  std::optional<protocol::Message> ExchangeStream(const protocol::Message& request,
                                                  std::chrono::milliseconds timeout);
  std::optional<protocol::Message> ExchangeDatagram(protocol::Message request,
                                                    std::chrono::milliseconds timeout, bool retry);
  bool Accepted(const std::optional<protocol::Message>& reply, std::u16string_view what);
  bool Searches(const asio::ip::address_v4& address) const;
  // Every distinct way out that the targets name.
  std::vector<protocol::Route> ProbeRoutes() const;
  // Out of the interface the camera was heard on; every way out when it has
  // not been heard on one of the targets' interfaces.
  std::vector<protocol::Route> RoutesTo(const protocol::Mac& mac) const;
  const FoundCamera* Selected() const;
  void Disconnect();
  uint32_t NextRequestId() { return ++requestId_; }

  asio::io_context io_;
  std::vector<DiscoveryTarget> targets_;
  std::shared_ptr<InterfacesHeardOn> heardOn_;
  std::vector<FoundCamera> found_;
  int32_t index_ = 0;
  std::string targetIp_;
  std::optional<protocol::Mac> targetMac_;
  uint16_t targetPort_ = protocol::kConfigPort;
  std::unique_ptr<asio::ip::tcp::socket> stream_;
  std::string streamTarget_;
  std::string datagramSession_;
  std::u16string lastRefusal_;
  CallOutcome lastOutcome_ = CallOutcome::Answered;
  uint32_t requestId_ = 0;
};

} // namespace qzr::device
