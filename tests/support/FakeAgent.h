#pragma once

#include <map>
#include <string>
#include <vector>

#include "device/DeviceAgent.h"

// A device agent that records every call in order and answers from a
// scripted list of cameras.
class FakeAgent : public qzr::device::DeviceAgent {
public:
  struct Camera {
    std::u16string mac;
    std::u16string ip;
    std::u16string mask = u"255.255.255.0";
    std::u16string gateway = u"192.168.0.1";
    std::u16string text = u"QZR-5500";
  };

  std::vector<Camera> cameras;
  int32_t connectResult = 1;
  int32_t deviceType = 0; // what GetIntParam answers for names not in intParams
  std::map<std::u16string, int32_t> intParams;
  std::map<std::u16string, std::u16string> strParams;
  int32_t loginResult = 3;
  std::string refusedName;       // SetParam of this name is refused
  std::u16string otherNetworkIp; // the one address outside the searched networks
  qzr::device::CallOutcome outcome = qzr::device::CallOutcome::Answered; // of every call
  std::vector<std::string> calls;

  void Search() override { calls.push_back("Search"); }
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
  int32_t Connect() override {
    calls.push_back("Connect");
    return connectResult;
  }
  int32_t LoginState() override {
    calls.push_back("LoginState");
    return 2;
  }
  int32_t Login(std::u16string_view id, std::u16string_view password) override {
    calls.push_back("Login=" + A(id) + "," + A(password));
    return loginResult;
  }
  int32_t GetIntParam(std::u16string_view name) override {
    calls.push_back("GetIntParam=" + A(name));
    const auto found = intParams.find(std::u16string(name));
    return found != intParams.end() ? found->second : deviceType;
  }
  std::u16string GetStrParam(std::u16string_view name) override {
    calls.push_back("GetStrParam=" + A(name));
    const auto found = strParams.find(std::u16string(name));
    return found != strParams.end() ? found->second : std::u16string();
  }
  bool SetParam(std::u16string_view name, int16_t value) override {
    calls.push_back("SetParam=" + A(name) + ",int:" + std::to_string(value));
    return A(name) != refusedName;
  }
  bool SetParam(std::u16string_view name, std::u16string_view value) override {
    calls.push_back("SetParam=" + A(name) + ",text:" + A(value));
    return A(name) != refusedName;
  }
  bool SetNetwork(std::u16string_view address, std::u16string_view mask,
                  std::u16string_view gateway) override {
    calls.push_back("SetNetwork=" + A(address) + "," + A(mask) + "," + A(gateway));
    return true;
  }
  bool Restart(int32_t apply, int32_t reserved) override {
    calls.push_back("Restart=" + std::to_string(apply) + "," + std::to_string(reserved));
    return true;
  }
  std::u16string LastRefusal() override {
    return u"The camera refused the value of " +
           std::u16string(refusedName.begin(), refusedName.end()) + u".";
  }

  qzr::device::CallOutcome LastOutcome() override { return outcome; }
  bool InsideSearchedNetworks(std::u16string_view address) override {
    return address != otherNetworkIp;
  }

  static std::string A(std::u16string_view text) { return {text.begin(), text.end()}; }

private:
  std::u16string Field(const char* name, std::u16string Camera::*member) {
    calls.push_back(name);
    if (index_ < 0 || static_cast<size_t>(index_) >= cameras.size()) {
      return {};
    }
    return cameras[static_cast<size_t>(index_)].*member;
  }

  int32_t index_ = 0;
  std::u16string targetMac_;
};
