#pragma once

#include <asio.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/NetworkDeviceAgent.h"
#include "device/onvif/OnvifCamera.h"

namespace qzr::device {

// The cameras of both searches as one list: every QZR camera, and each ONVIF
// camera that is not one of them (same MAC or same address: a camera that
// speaks both is configured through QZR), sorted as the QZR search sorts
// (by address, then MAC; ONVIF cameras alike by endpoint reference).
std::vector<FoundCamera> MergeSearches(const std::vector<FoundCamera>& qzr,
                                       const std::vector<onvif::OnvifCamera>& onvif,
                                       onvif::OnvifDirectory& onvifOnly);

// What the agents of one program share: where they search, and what the
// searching one found (the configuring ones reach cameras through it).
struct AgentSetting {
  std::vector<DiscoveryTarget> targets;
  std::vector<protocol::Route> onvifRoutes;
  std::shared_ptr<onvif::OnvifDirectory> directory = std::make_shared<onvif::OnvifDirectory>();
  std::shared_ptr<InterfacesHeardOn> heardOn = std::make_shared<InterfacesHeardOn>();
};

// From QZR_DISCOVERY and QZR_ONVIF_DISCOVERY, or else this machine's
// interfaces. Nothing, with a reason, when a setting is invalid or no
// interface can be searched.
std::optional<AgentSetting> AgentSettingFromEnvironment(std::string& error);

// The one device agent the windows and qzr-camctl use: its search finds QZR
// and ONVIF cameras together (the two searches run side by side), and each
// configuration call goes to the QZR agent, or to the ONVIF agent when the
// target is a camera listed as ONVIF only (by its address, else its MAC).
//
// Search length: the WS-Discovery search listens 500 ms (a camera's longest
// answer delay) and 10 ms more after its last datagram (90 ms): 600 ms in
// all, within 0.7 s. The QZR search beside it listens at least 500 ms too
// (alone it would end about 60 ms after its last probe, at 150 ms, once
// answers stop), so that a busy camera's late answer costs no time and is
// not missed.
class MixedDeviceAgent : public DeviceAgent {
public:
  // onvifAgent configures ONVIF cameras through setting.directory, which
  // the search fills with the cameras listed as ONVIF only.
  MixedDeviceAgent(const AgentSetting& setting, std::unique_ptr<DeviceAgent> onvifAgent);
  // With the ONVIF agent of the program (onvif::OnvifDeviceAgent).
  explicit MixedDeviceAgent(const AgentSetting& setting);
  ~MixedDeviceAgent() override;

  void Search() override;
  // QZR cameras are told as they answer; ONVIF cameras, which may wait up to
  // 500 ms before they answer, are listed when the search ends.
  void SearchTelling(const HearCamera& heard) override;
  // An ONVIF camera the last search listed at address is asked first (does
  // its device service take a connection?), then the QZR cameras.
  std::optional<std::u16string> CameraAt(std::u16string_view address) override;
  int32_t DeviceCount() override;
  void DeviceIndex(int32_t index) override;
  std::u16string DeviceMac() override;
  std::u16string DeviceIp() override;
  std::u16string DeviceSubnetMask() override;
  std::u16string DeviceGateway() override;
  std::u16string DeviceText() override;
  void ModeFlag(int32_t flag) override;
  DeviceProtocol DeviceKind() override;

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
  bool PartlyApplied() override;
  std::u16string LastRefusal() override;
  CallOutcome LastOutcome() override;
  bool PasswordsInClear() override;
  bool WritesLoginPassword() override;
  void AllowPasswordsInClear(bool allowed) override;
  bool InsideSearchedNetworks(std::u16string_view address) override;

  // The merged list of the last search.
  const std::vector<FoundCamera>& found() const { return found_; }

private:
  const FoundCamera* Selected() const;
  // The agent that configures the target camera.
  DeviceAgent& Configuring();
  // The agents that every target setting goes to.
  std::array<DeviceAgent*, 2> Both() { return {&qzr_, onvif_.get()}; }

  NetworkDeviceAgent qzr_;
  std::unique_ptr<DeviceAgent> onvif_;
  std::vector<protocol::Route> onvifRoutes_;
  std::shared_ptr<onvif::OnvifDirectory> directory_;
  asio::io_context onvifIo_;
  std::vector<FoundCamera> found_;
  int32_t index_ = 0;
  std::u16string targetIp_;
  std::u16string targetMac_;
};

} // namespace qzr::device
