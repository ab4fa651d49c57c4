// qzr-camctl: the device agent from a shell. "search" lists the cameras that
// answer on the discovery target (QZR_DISCOVERY, or every IPv4 interface).
// Passwords are never taken on the command line.
#include <cstdio>
#include <iostream>
#include <string>

#include "device/NetworkDeviceAgent.h"

namespace {

constexpr const char* kUsage = "usage: qzr-camctl search [--json]\n"
                               "Lists the cameras found: MAC, IP address, subnet mask, gateway, "
                               "model.\nThe discovery target is QZR_DISCOVERY=address:port, or the "
                               "broadcast address of every IPv4 interface.\n";

constexpr int32_t kWirelessModelBit = 1 << 29;

std::string MacDisplay(const qzr::protocol::Mac& mac) {
  char buffer[18];
  std::snprintf(buffer, sizeof buffer, "%02X %02X %02X %02X %02X %02X", mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
  return buffer;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Print(const qzr::device::FoundCamera& camera, bool json) {
  const std::string model = (camera.deviceType & kWirelessModelBit) != 0 ? "wireless" : "wired";
  if (json) {
    std::cout << "{\"mac\": " << JsonString(MacDisplay(camera.mac))
              << ", \"ip\": " << JsonString(camera.address.to_string())
              << ", \"mask\": " << JsonString(camera.mask.to_string())
              << ", \"gateway\": " << JsonString(camera.gateway.to_string())
              << ", \"model\": " << JsonString(model) << ", \"device_type\": " << camera.deviceType
              << "}\n";
  } else {
    std::cout << MacDisplay(camera.mac) << "  " << camera.address.to_string() << "  "
              << camera.mask.to_string() << "  " << camera.gateway.to_string() << "  " << model
              << "\n";
  }
}

} // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const std::string option = argc > 2 ? argv[2] : "";
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command != "search" || argc > 3 || (argc == 3 && option != "--json")) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  auto targets = qzr::device::DiscoveryTargets(error);
  if (!targets) {
    std::cerr << "qzr-camctl: " << error << "\n";
    return 1;
  }
  qzr::device::NetworkDeviceAgent agent(std::move(*targets));
  agent.Search();
  for (const auto& camera : agent.found()) {
    Print(camera, option == "--json");
  }
  return 0;
}
