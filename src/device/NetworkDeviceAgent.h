#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DatagramChannel.h"
#include "device/DeviceAgent.h"
#include "device/Discovery.h"
#include "device/DiscoveryTargets.h"
#include "device/StreamChannel.h"
#include "device/protocol/Message.h"
#include "device/protocol/Seal.h"

namespace qzr::device {

// The device agent over the network: discovery by UDP probe, configuration
// over TCP to the camera's address, and the repair path by MAC through the
// discovery channel when the camera does not answer at its address. It only
// ever contacts the discovery targets and addresses inside the networks they
// search (the configuration instance, which never searches, included). On a
// real segment, probes and the repair path's datagrams go to the limited
// broadcast address out of one interface at a time, and a camera on another
// subnet answers the same way, so a camera is reached whatever its address.
//
// After a login every message is sealed (see protocol/Auth.h and Seal.h):
// writes, and the secrets among them, never travel otherwise. Writes are
// staged by the camera for one apply attempt, which Restart applies whole or
// not at all; when its answer is lost, ConfirmLastRestart asks the camera.
class NetworkDeviceAgent : public DeviceAgent {
public:
  explicit NetworkDeviceAgent(std::vector<DiscoveryTarget> targets,
                              std::shared_ptr<InterfacesHeardOn> heardOn = nullptr);
  ~NetworkDeviceAgent() override;

  // How long the calls may take.
  static constexpr std::chrono::milliseconds kConnectTimeout{800};
  static constexpr std::chrono::milliseconds kRequestTimeout{1500};
  // A login start is answered late on purpose after failures (up to 2.4 s
  // by the camera, after the starts queued before it).
  static constexpr std::chrono::milliseconds kLoginTimeout{8000};
  static constexpr int kDatagramAttempts = 3;
  // A busy camera asks a puzzle of a login start; it may ask again when a
  // solution came too late or was lost.
  static constexpr int kPuzzleRounds = 2;

  void Search() override;
  void SearchTelling(const HearCamera& heard) override;
  // Searches listen at least this long (none by default), for a search that
  // runs beside a longer one: a slow camera's late answer is heard too.
  void ListenAtLeast(std::chrono::milliseconds listen) { listenAtLeast_ = listen; }
  // A search that ends at the first answer from address (about 210 ms when
  // none comes); the last search's list is kept.
  std::optional<std::u16string> CameraAt(std::u16string_view address) override;
  int32_t DeviceCount() override;
  void DeviceIndex(int32_t index) override;
  std::u16string DeviceMac() override;
  std::u16string DeviceIp() override;
  std::u16string DeviceSubnetMask() override;
  std::u16string DeviceGateway() override;
  std::u16string DeviceText() override;
  void ModeFlag(int32_t flag) override;
  DeviceProtocol DeviceKind() override { return DeviceProtocol::Qzr; }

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
  ApplyState ConfirmLastRestart() override;
  std::u16string LastRefusal() override;
  CallOutcome LastOutcome() override;
  // Passwords travel only sealed.
  bool PasswordsInClear() override { return false; }
  bool InsideSearchedNetworks(std::u16string_view address) override;

  const std::vector<FoundCamera>& found() const { return found_; }
  // Answers to sealed requests that were not taken: unsealed, or sealed but
  // not opening (forged, replayed, another session's).
  uint64_t refusedSealed() const { return refusedSealed_; }

private:
  // Sends request to the target camera (sealed once logged in) and returns
  // its answer, opened.
  std::optional<protocol::Message> Exchange(const protocol::Message& request,
                                            std::chrono::milliseconds timeout, int attempts);
  std::optional<protocol::Message> ExchangeSealed(const protocol::Message& request,
                                                  std::chrono::milliseconds timeout, int attempts);
  std::optional<protocol::Message> Send(const protocol::Message& request, protocol::Type kind,
                                        std::chrono::milliseconds timeout, int attempts,
                                        const AcceptAnswer& accept = {});
  std::optional<protocol::Message> AfterLostConnection(const protocol::Message& request,
                                                       protocol::Type kind,
                                                       const asio::ip::tcp::endpoint& endpoint,
                                                       std::chrono::milliseconds timeout);
  bool SessionLostByDatagram(protocol::Type kind);
  int32_t LoginAttempt(std::u16string_view id, std::u16string_view password, bool mayStartOver);
  std::optional<protocol::Message> ChallengeFor(const protocol::Message& start);
  bool Write(protocol::Message request, std::u16string_view what);
  bool LoggedIn(std::u16string_view what);
  bool Register(std::u16string_view password);
  bool Accepted(const std::optional<protocol::Message>& reply, std::u16string_view what);
  bool Searches(const asio::ip::address_v4& address) const;
  const FoundCamera* Selected() const;
  Channel* Route();
  void EndSession();
  void Disconnect();
  void Fail(CallOutcome outcome, std::u16string refusal);
  uint32_t NextRequestId() { return ++requestId_; }

  asio::io_context io_;
  std::vector<DiscoveryTarget> targets_;
  std::shared_ptr<InterfacesHeardOn> heardOn_;
  std::vector<FoundCamera> found_;
  int32_t index_ = 0;
  std::string targetIp_;
  std::optional<protocol::Mac> targetMac_;
  uint16_t targetPort_ = protocol::kConfigPort;
  StreamChannel stream_{io_};
  std::unique_ptr<DatagramChannel> datagram_;
  std::optional<protocol::SealedSession> sealed_;
  std::optional<std::array<uint8_t, 16>> lastAttempt_;
  std::u16string lastRefusal_;
  CallOutcome lastOutcome_ = CallOutcome::Answered;
  uint64_t refusedSealed_ = 0;
  uint32_t requestId_ = 0;
  std::chrono::milliseconds listenAtLeast_{0};
};

} // namespace qzr::device
