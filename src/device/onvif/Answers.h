#pragma once

#include <pugixml.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the agent reads from a device service's answers (each takes the
// answer's payload, the body's first element). A camera's answer is taken
// as it comes: anything missing or out of range reads as nothing.
namespace qzr::device::onvif {

// GetSystemDateAndTime: the camera's UTC time.
std::optional<std::chrono::system_clock::time_point> CameraTime(pugi::xml_node answer);

// GetNetworkInterfaces: the first enabled interface with an IPv4 address.
struct Ipv4Interface {
  std::string token;
  std::string address;
  int prefix = 0;
};
std::optional<Ipv4Interface> FirstIpv4Interface(pugi::xml_node answer);
// Whether any interface is an 802.11 one.
bool ReportsWirelessInterface(pugi::xml_node answer);

// GetNetworkDefaultGateway: the IPv4 gateway, empty when none.
std::string DefaultGateway(pugi::xml_node answer);

// GetUsers: the user names listed.
std::vector<std::string> Usernames(pugi::xml_node answer);

// SetNetworkInterfaces: whether the new address waits for a reboot (a
// camera that does not say is taken to wait).
bool RebootNeeded(pugi::xml_node answer);

// SystemReboot: the camera's message, such as "Rebooting in 30 seconds".
std::string RebootMessage(pugi::xml_node answer);
// The seconds a reboot message announces ("... in 30 seconds"), if any.
std::optional<std::chrono::seconds> AnnouncedReboot(std::string_view message);

} // namespace qzr::device::onvif
