#include "Factory.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

namespace qzr::camd {
namespace {

bool ToInt(const std::string& text, int32_t& out) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), out);
  return status == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<Factory> ReadFactory(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read factory settings " + path;
    return std::nullopt;
  }
  Factory factory;
  int32_t wirelessEvery = 2;
  const std::map<std::string, std::function<bool(const std::string&)>> keys = {
      {"admin_id", [&](const std::string& v) { return factory.adminId = v, true; }},
      {"admin_password", [&](const std::string& v) { return factory.adminPassword = v, true; }},
      {"wireless_every", [&](const std::string& v) { return ToInt(v, wirelessEvery); }},
      {"mask", [&](const std::string& v) { return factory.mask = v, IsDottedIpv4(v); }},
      {"gateway", [&](const std::string& v) { return factory.gateway = v, IsDottedIpv4(v); }},
      {"wlan_mode", [&](const std::string& v) { return ToInt(v, factory.wlanMode); }},
      {"wlan_essid", [&](const std::string& v) { return factory.wlanEssid = v, true; }},
      {"wlan_channel", [&](const std::string& v) { return ToInt(v, factory.wlanChannel); }},
      {"wlan_wep_flag", [&](const std::string& v) { return ToInt(v, factory.wlanWepFlag); }},
      {"wlan_wep_key", [&](const std::string& v) { return factory.wlanWepKey = v, true; }},
      {"wlan_wep_key_hex", [&](const std::string& v) { return factory.wlanWepKeyHex = v, true; }},
  };
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const size_t equals = line.find('=');
    const auto key = keys.find(line.substr(0, equals));
    if (equals == std::string::npos || key == keys.end() || !key->second(line.substr(equals + 1))) {
      error = path + ":" + std::to_string(lineNumber) + ": not a valid factory setting";
      return std::nullopt;
    }
  }
  if (factory.adminId.empty() || wirelessEvery < 0) {
    error = path + ": admin_id is required and wireless_every cannot be negative";
    return std::nullopt;
  }
  // The camera's own limits apply to its factory account too.
  for (const auto& [name, value] :
       {std::pair<const char*, const std::string&>{"SysAdminID", factory.adminId},
        {"SysAdminPassword", factory.adminPassword}}) {
    CameraSettings probe;
    if (const auto refusal = CheckWrite(probe, name, value)) {
      error = path + ": " + refusal->reason;
      return std::nullopt;
    }
  }
  factory.wirelessEvery = static_cast<size_t>(wirelessEvery);
  return factory;
}

protocol::Mac NthMac(const protocol::Mac& first, size_t index) {
  uint64_t number = 0;
  for (const uint8_t byte : first) {
    number = number << 8 | byte;
  }
  number += index;
  protocol::Mac mac{};
  for (size_t i = mac.size(); i-- > 0; number >>= 8) {
    mac[i] = static_cast<uint8_t>(number);
  }
  return mac;
}

CameraSettings FactoryCamera(const Factory& factory, size_t index, const std::string& address,
                             const protocol::Mac& firstMac) {
  CameraSettings camera;
  camera.mac = NthMac(firstMac, index);
  const bool wireless =
      factory.wirelessEvery > 0 && index % factory.wirelessEvery == 1 % factory.wirelessEvery;
  camera.deviceType = 0x5500 | (wireless ? protocol::kWirelessModelMask : 0);
  camera.address = address;
  camera.mask = factory.mask;
  camera.gateway = factory.gateway;
  camera.adminId = factory.adminId;
  auto verifier = NewVerifier(factory.adminPassword);
  if (!verifier) {
    throw std::runtime_error("cannot make the factory password record");
  }
  camera.admin = *verifier;
  camera.wlanMode = factory.wlanMode;
  camera.wlanEssid = factory.wlanEssid;
  camera.wlanChannel = factory.wlanChannel;
  camera.wlanWepFlag = factory.wlanWepFlag;
  camera.wlanWepKey = factory.wlanWepKey;
  camera.wlanWepKeyHex = factory.wlanWepKeyHex;
  return camera;
}

} // namespace qzr::camd
