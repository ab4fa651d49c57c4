#pragma once

#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "device/DeviceAgent.h"

// A device agent that records every call in order and answers from a
// scripted list of cameras. How each call to the camera ends can be scripted
// too: a call whose outcome is not Answered gets no value (0 or empty) and
// does not succeed.
class FakeAgent : public qzr::device::DeviceAgent {
public:
  struct Camera {
    std::u16string mac;
    std::u16string ip;
    std::u16string mask = u"255.255.255.0";
    std::u16string gateway = u"192.168.0.1";
    std::u16string text = u"QZR-5500";
    qzr::device::DeviceProtocol protocol = qzr::device::DeviceProtocol::Qzr;
  };

  std::vector<Camera> cameras;
  int32_t connectResult = 1;
  int32_t deviceType = 0; // what GetIntParam answers for names not in intParams
  std::map<std::u16string, int32_t> intParams;
  std::map<std::u16string, std::u16string> strParams;
  int32_t loginState = 2;
  int32_t loginResult = 3;
  std::string refusedName;       // SetParam of this name is refused
  std::u16string otherNetworkIp; // the one address outside the searched networks
  bool passwordsInClear = false;
  qzr::device::CallOutcome outcome = qzr::device::CallOutcome::Answered; // of every call
  // The outcome of the calls named here: "Connect", "LoginState", "Login",
  // "SetNetwork", "Restart", or a parameter call with its name
  // ("GetIntParam=WlanMode", "SetParam=SysIPAddress").
  std::map<std::string, qzr::device::CallOutcome> outcomes;
  qzr::device::ApplyState confirmedRestart = qzr::device::ApplyState::Unknown;
  // Runs inside every call to the camera, as the call blocks.
  std::function<void()> duringCall;
  std::vector<std::string> calls;

  // Whether SearchTelling tells each camera as if its answer came, before
  // the search ends: in the list's order, or in heardOrder (indexes into
  // cameras) when it is given; afterHeard runs after each.
  bool tellsEarly = false;
  std::vector<size_t> heardOrder;
  std::function<void()> afterHeard;
  // Runs inside every search, as it blocks.
  std::function<void()> duringSearch;

  void Search() override {
    calls.push_back("Search");
    if (duringSearch) {
      duringSearch();
    }
  }
  void SearchTelling(const qzr::device::HearCamera& heard) override {
    std::vector<size_t> order = heardOrder;
    if (order.empty()) {
      order.resize(cameras.size());
      std::iota(order.begin(), order.end(), size_t{0});
    }
    for (size_t i = 0; tellsEarly && i < order.size(); ++i) {
      heard({cameras[order[i]].mac, cameras[order[i]].ip});
      if (afterHeard) {
        afterHeard();
      }
    }
    Search();
  }
  int32_t DeviceCount() override {
    calls.push_back("DeviceCount");
    return static_cast<int32_t>(cameras.size());
  }
  void DeviceIndex(int32_t index) override {
    calls.push_back("DeviceIndex=" + std::to_string(index));
    index_ = index;
  }
  std::u16string DeviceMac() override { return Field("DeviceMac", &Camera::mac); }
  std::u16string DeviceIp() override { return Field("DeviceIp", &Camera::ip); }
  std::u16string DeviceSubnetMask() override { return Field("DeviceSubnetMask", &Camera::mask); }
  std::u16string DeviceGateway() override { return Field("DeviceGateway", &Camera::gateway); }
  std::u16string DeviceText() override { return Field("DeviceText", &Camera::text); }
  void ModeFlag(int32_t flag) override { calls.push_back("ModeFlag=" + std::to_string(flag)); }
  qzr::device::DeviceProtocol DeviceKind() override {
    calls.push_back("DeviceKind");
    const bool listed = index_ >= 0 && static_cast<size_t>(index_) < cameras.size();
    return listed ? cameras[static_cast<size_t>(index_)].protocol
                  : qzr::device::DeviceProtocol::Qzr;
  }
  void TargetIp(std::u16string_view address) override { calls.push_back("TargetIp=" + A(address)); }
  std::u16string TargetMac() override {
    calls.push_back("TargetMac");
    return targetMac_;
  }
  void TargetMac(std::u16string_view mac) override {
    calls.push_back("TargetMac=" + A(mac));
    targetMac_ = mac;
  }
  void TargetPort(int32_t port) override { calls.push_back("TargetPort=" + std::to_string(port)); }
  int32_t Connect() override { return Call("Connect", "Connect") ? connectResult : 0; }
  int32_t LoginState() override { return Call("LoginState", "LoginState") ? loginState : 0; }
  int32_t Login(std::u16string_view id, std::u16string_view password) override {
    return Call("Login", "Login=" + A(id) + "," + A(password)) ? loginResult : 0;
  }
  int32_t GetIntParam(std::u16string_view name) override {
    const auto found = intParams.find(std::u16string(name));
    const int32_t value = found != intParams.end() ? found->second : deviceType;
    return Call("GetIntParam=" + A(name), "GetIntParam=" + A(name)) ? value : 0;
  }
  std::u16string GetStrParam(std::u16string_view name) override {
    const auto found = strParams.find(std::u16string(name));
    const std::u16string value = found != strParams.end() ? found->second : std::u16string();
    return Call("GetStrParam=" + A(name), "GetStrParam=" + A(name)) ? value : std::u16string();
  }
  bool SetParam(std::u16string_view name, int16_t value) override {
    return Call("SetParam=" + A(name), "SetParam=" + A(name) + ",int:" + std::to_string(value));
  }
  bool SetParam(std::u16string_view name, std::u16string_view value) override {
    return Call("SetParam=" + A(name), "SetParam=" + A(name) + ",text:" + A(value));
  }
  bool SetNetwork(std::u16string_view address, std::u16string_view mask,
                  std::u16string_view gateway) override {
    return Call("SetNetwork", "SetNetwork=" + A(address) + "," + A(mask) + "," + A(gateway));
  }
  bool Restart(int32_t apply, int32_t reserved) override {
    return Call("Restart", "Restart=" + std::to_string(apply) + "," + std::to_string(reserved));
  }
  std::u16string LastRefusal() override {
    return u"The camera refused the value of " +
           std::u16string(refusedName.begin(), refusedName.end()) + u".";
  }

  qzr::device::CallOutcome LastOutcome() override { return last_; }
  qzr::device::ApplyState ConfirmLastRestart() override {
    calls.push_back("ConfirmLastRestart");
    return confirmedRestart;
  }
  bool PasswordsInClear() override { return passwordsInClear; }
  bool InsideSearchedNetworks(std::u16string_view address) override {
    return address != otherNetworkIp;
  }

  static std::string A(std::u16string_view text) { return {text.begin(), text.end()}; }

private:
  // Records a call to the camera and how it ends; true when it was answered
  // (a write of refusedName is refused).
  bool Call(const std::string& key, std::string recorded) {
    calls.push_back(std::move(recorded));
    if (duringCall) {
      duringCall();
    }
    const auto found = outcomes.find(key);
    last_ = found != outcomes.end() ? found->second : outcome;
    if (last_ == qzr::device::CallOutcome::Answered && key == "SetParam=" + refusedName) {
      last_ = qzr::device::CallOutcome::Refused;
    }
    return last_ == qzr::device::CallOutcome::Answered;
  }

  std::u16string Field(const char* name, std::u16string Camera::*member) {
    calls.push_back(name);
    if (index_ < 0 || static_cast<size_t>(index_) >= cameras.size()) {
      return {};
    }
    return cameras[static_cast<size_t>(index_)].*member;
  }

  int32_t index_ = 0;
  std::u16string targetMac_;
  qzr::device::CallOutcome last_ = qzr::device::CallOutcome::Answered;
};
