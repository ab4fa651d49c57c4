/*
 * Reads a factory settings file of key=value lines into a Factory, then builds each simulated
 * camera's starting settings from it. Each line goes through a table of per-key handlers that
 * store and check the value. The admin account is then held to the camera's own write and password
 * rules and an acceptable key-stretching cost before the password is registered as a credential.
 * FactoryCamera uses the result and NthMac to give camera number index its own MAC and, for some
 * indices, a wireless model type.
 */
#include "Factory.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <map>

namespace qzr::camd {
namespace {

// Succeeds only when the whole text is one number that fits Number, so "12x", "" or an
// out-of-range value all fail.
template <typename Number> bool ToNumber(const std::string& text, Number& out) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), out);
  return status == std::errc() && end == text.data() + text.size();
}

void WipeText(std::string& text) {
  protocol::auth::Wipe(text.data(), text.size());
}

} // namespace

// On any failure, returns nullopt and sets error with the path (and the line number for a bad
// line).
std::optional<Factory> ReadFactory(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read factory settings " + path;
    return std::nullopt;
  }
  Factory factory;
  // Read as a signed number so a negative value parses and can be refused below, rather than
  // failing as an unparsable line.
  int32_t wirelessEvery = 2;
  std::string password;
  protocol::auth::Cost cost = protocol::auth::kDefaultCost;
  // Each handler stores its value and returns whether it is valid; mask and gateway are stored
  // first and checked as dotted IPv4 after.
  const std::map<std::string, std::function<bool(const std::string&)>> keys = {
      {"admin_id", [&](const std::string& v) { return factory.adminId = v, true; }},
      {"admin_password", [&](const std::string& v) { return password = v, true; }},
      {"ksf_passes", [&](const std::string& v) { return ToNumber(v, cost.passes); }},
      {"ksf_memory_kib", [&](const std::string& v) { return ToNumber(v, cost.memoryKiB); }},
      {"wireless_every", [&](const std::string& v) { return ToNumber(v, wirelessEvery); }},
      {"mask", [&](const std::string& v) { return factory.mask = v, IsDottedIpv4(v); }},
      {"gateway", [&](const std::string& v) { return factory.gateway = v, IsDottedIpv4(v); }},
      {"wlan_mode", [&](const std::string& v) { return ToNumber(v, factory.wlanMode); }},
      {"wlan_essid", [&](const std::string& v) { return factory.wlanEssid = v, true; }},
      {"wlan_channel", [&](const std::string& v) { return ToNumber(v, factory.wlanChannel); }},
      {"wlan_wep_flag", [&](const std::string& v) { return ToNumber(v, factory.wlanWepFlag); }},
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
    // Without '=' this looks up the whole line, but the line is still refused because equals is
    // npos.
    const auto key = keys.find(line.substr(0, equals));
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    const bool valid = equals != std::string::npos && key != keys.end() && key->second(value);
    // Done before the early return too, so the plaintext copies are wiped on both paths.
    WipeText(value), WipeText(line); // the password may be among them
    if (!valid) {
      WipeText(password);
      error = path + ":" + std::to_string(lineNumber) + ": not a valid factory setting";
      return std::nullopt;
    }
  }
  if (factory.adminId.empty() || wirelessEvery < 0) {
    WipeText(password);
    error = path + ": admin_id is required and wireless_every cannot be negative";
    return std::nullopt;
  }
  // The camera's own limits apply to its factory account too.
  CameraSettings probe;
  const auto idRefusal = CheckWrite(probe, "SysAdminID", factory.adminId);
  // Checks run in order: the admin id's refusal wins, then the password's problem, then the cost
  // range.
  auto problem = idRefusal ? std::optional(idRefusal->reason) : AdminPasswordProblem(password);
  if (!problem && !protocol::auth::CostAcceptable(cost)) {
    using protocol::auth::kMaximumCost;
    using protocol::auth::kMinimumCost;
    problem = "ksf_passes and ksf_memory_kib must be from " + std::to_string(kMinimumCost.passes) +
              " passes over " + std::to_string(kMinimumCost.memoryKiB) + " KiB to " +
              std::to_string(kMaximumCost.passes) + " passes over " +
              std::to_string(kMaximumCost.memoryKiB) + " KiB";
  }
  // Only registered when no problem was found; a nullopt here without a problem falls to the
  // generic message.
  auto credential = problem ? std::nullopt : protocol::auth::RegisterLocally(password, cost);
  WipeText(password);
  if (!credential) {
    error = path + ": " + problem.value_or("the factory password could not be registered");
    return std::nullopt;
  }
  factory.adminCredential = std::move(*credential);
  factory.wirelessEvery = static_cast<size_t>(wirelessEvery);
  return factory;
}

// Reads the MAC as a big-endian number, adds index and writes it back, so carries move into higher
// bytes: ...:00:ff with index 1 gives ...:01:00.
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
  // Every wirelessEvery-th camera starting at index 1: with 3, indices 1, 4, 7; with 1, all (1 % 1
  // is 0); with 0, none.
  const bool wireless =
      factory.wirelessEvery > 0 && index % factory.wirelessEvery == 1 % factory.wirelessEvery;
  camera.deviceType = 0x5500 | (wireless ? protocol::kWirelessModelMask : 0);
  camera.address = address;
  camera.mask = factory.mask;
  camera.gateway = factory.gateway;
  camera.adminId = factory.adminId;
  camera.admin = factory.adminCredential;
  camera.wlanMode = factory.wlanMode;
  camera.wlanEssid = factory.wlanEssid;
  camera.wlanChannel = factory.wlanChannel;
  camera.wlanWepFlag = factory.wlanWepFlag;
  camera.wlanWepKey = factory.wlanWepKey;
  camera.wlanWepKeyHex = factory.wlanWepKeyHex;
  return camera;
}

} // namespace qzr::camd
