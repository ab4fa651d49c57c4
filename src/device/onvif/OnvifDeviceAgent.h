#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceAgent.h"
#include "device/DiscoveryTargets.h"
#include "device/onvif/HttpClient.h"
#include "device/onvif/OnvifCamera.h"
#include "device/onvif/Soap.h"

namespace qzr::device::onvif {

// The device agent for ONVIF cameras: device management over SOAP, behind
// the same interface as the QZR agent. The camera's device service is found
// in the shared directory by the target address (https preferred), else at
// http://<address>/onvif/device_service; only addresses inside the searched
// networks are contacted.
//
// Login proves the account with HTTP Digest when the camera challenges with
// it, else with a WS-Security UsernameToken whose time is the camera's own
// (learnt by Connect); the scheme is remembered per camera. What a camera
// offered (HTTPS and its certificate, its strongest Digest) is kept by its
// names (CertificatePins): one that offers less later is refused, and no
// password is written in clear without the user's consent. Writes are staged
// here and applied by Restart in an order that keeps the camera reachable:
// gateway, address, account, then SystemReboot, each step with the
// credentials valid at that moment.
class OnvifDeviceAgent : public DeviceAgent {
public:
  OnvifDeviceAgent(std::vector<DiscoveryTarget> targets, std::shared_ptr<OnvifDirectory> directory,
                   CertificatePins pins = CertificatePins());

  void Search() override;
  int32_t DeviceCount() override;
  void DeviceIndex(int32_t index) override;
  std::u16string DeviceMac() override;
  std::u16string DeviceIp() override;
  std::u16string DeviceSubnetMask() override;
  std::u16string DeviceGateway() override;
  std::u16string DeviceText() override;
  void ModeFlag(int32_t) override {}
  DeviceProtocol DeviceKind() override { return DeviceProtocol::Onvif; }

  void TargetIp(std::u16string_view address) override;
  std::u16string TargetMac() override;
  void TargetMac(std::u16string_view mac) override;
  // The device service's port comes with its address: the QZR port is not used.
  void TargetPort(int32_t) override {}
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
  ApplyState ConfirmLastRestart() override { return lastRestart_; }
  bool PartlyApplied() override { return partlyApplied_; }
  std::u16string LastRefusal() override { return lastRefusal_; }
  CallOutcome LastOutcome() override { return lastOutcome_; }
  bool PasswordsInClear() override;
  bool WritesLoginPassword() override { return FactoryNew(); }
  void AllowPasswordsInClear(bool allowed) override { clearAllowed_ = allowed; }
  bool InsideSearchedNetworks(std::u16string_view address) override;

  // The camera has no user yet (a factory-new camera: LoginState and Login
  // tell); its first administrator is created by Restart.
  bool FactoryNew() const;
  // The camera's clock minus ours, as Connect learnt it.
  std::chrono::seconds clockOffset() const { return clockOffset_; }

  // How a camera wants its account proved.
  enum class Scheme { NoUserYet, Digest, UsernameToken };

private:
  struct Reply {
    enum class Kind { Answer, Fault, NotAuthorized, NoAnswer, Refused };
    Kind kind = Kind::NoAnswer;
    std::optional<SoapAnswer> soap;
    bool digestChallenge = false;
    int digestStrength = 0; // of its strongest Digest challenge (DigestStrength)
    // The camera's reason (its own text quoted, and the operation named), or
    // why nothing was sent.
    std::u16string refusal;
  };
  // How a camera wants its account proved, and the operation that proves it
  // (one the camera refused without a login).
  struct Learnt {
    Scheme scheme = Scheme::UsernameToken;
    std::string proof;
  };
  struct Credentials {
    std::string id;
    std::string password;
  };
  struct NetworkConfig {
    std::string token;
    std::string address;
    int prefix = 0;
    std::optional<std::string> gateway; // empty: none; nothing: the camera did not tell
    std::u16string gatewayUnread;       // why not
  };
  struct Staged {
    std::optional<std::string> id;
    std::optional<std::string> password;
    std::optional<std::string> address;
    std::optional<std::string> mask;
    std::optional<std::string> gateway;
    bool Empty() const { return !id && !password && !address && !mask && !gateway; }
  };
  struct Step;
  using BuildBody = std::function<void(pugi::xml_node body)>;
  // How a request is shaped: cameras differ on the action parameter and
  // on the SOAP version.
  enum class Shape { Soap12Action, Soap12, Soap11 };
  struct Sent {
    HttpResult result;
    std::u16string operation;
    bool credentials = false;
  };

  Sent Send(const std::string& url, const BuildBody& build, bool authenticated, Shape shape);
  Reply Call(const BuildBody& build, bool authenticated);
  std::optional<Scheme> LearnScheme();
  const Learnt* Known() const;
  const OnvifCamera* Camera() const;
  std::string CameraKey() const;
  CertificatePins::Names CameraNames() const;
  std::u16string ForgetAdvice() const;
  std::u16string DigestDowngrade(int offered) const;
  bool KeptOffer(int offered);
  bool ClearTextRefused(bool create, bool password);
  std::string ServiceUrl() const;
  bool Searches(std::string_view address) const;
  std::optional<NetworkConfig> ReadNetwork();
  std::optional<std::string> AdministratorId();
  bool Stage(std::u16string_view name, std::optional<std::string>& slot, std::string value,
             std::optional<std::u16string> problem);
  bool Staging(std::u16string_view name);
  bool RunSteps(const std::vector<Step>& steps);
  bool GatewayTaken(const std::string& gateway, bool first);
  bool FoundAt(const std::string& address);
  // Whether the camera answers at host (a call without credentials).
  bool AnswersAt(const std::string& host);
  bool PasswordTaken();
  bool RebootNotTaken(std::u16string refusal);
  bool RebootTaken(const SoapAnswer& answer, const std::string& from, const std::string& to);
  bool FailStep(const Step& step, const Reply& reply, const std::vector<std::u16string>& taken);
  void EndSession();
  template <typename T> T Fail(CallOutcome outcome, std::u16string refusal, T result);
  bool Refuse(std::u16string refusal);
  void Answered();

  std::vector<DiscoveryTarget> targets_;
  std::shared_ptr<OnvifDirectory> directory_;
  HttpClient http_;
  std::vector<OnvifCamera> listed_;
  int32_t index_ = 0;
  std::string targetIp_;
  std::optional<protocol::Mac> targetMac_;
  // After an address change that took effect at once: where the camera is now.
  std::optional<std::string> movedTo_;
  std::chrono::seconds clockOffset_{0};
  std::map<std::string, Learnt> schemes_; // by camera, for the session
  std::map<std::string, Shape> shapes_;   // by camera: the request shape it took
  std::optional<Credentials> credentials_;
  // The network settings read in this session, until something is written.
  std::optional<NetworkConfig> network_;
  Staged staged_;
  // What the last apply put in effect before its reboot.
  std::vector<std::u16string> inEffect_;
  bool partlyApplied_ = false; // a reboot not taken after some of them
  bool clearAllowed_ = false;  // the user's consent to passwords in clear
  ApplyState lastRestart_ = ApplyState::NotApplied;
  std::u16string lastRefusal_;
  CallOutcome lastOutcome_ = CallOutcome::Answered;
};

} // namespace qzr::device::onvif
