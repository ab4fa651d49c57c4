#include "device/onvif/Answers.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "device/onvif/Soap.h"
#include "text/Ipv4.h"

namespace qzr::device::onvif {
namespace {

// IANA ifType of an 802.11 interface.
constexpr std::string_view kWirelessInterfaceType = "71";

int Number(pugi::xml_node node) {
  const std::string text = TextOf(node);
  int value = -1;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc() && end == text.data() + text.size() ? value : -1;
}

bool Within(int value, int low, int high) {
  return value >= low && value <= high;
}

bool IsWireless(pugi::xml_node interface) {
  const pugi::xml_node extension = Child(interface, ns::kSchema, "Extension");
  return Child(extension, ns::kSchema, "Dot11") ||
         TextOf(Child(extension, ns::kSchema, "InterfaceType")) == kWirelessInterfaceType;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> CameraTime(pugi::xml_node answer) {
  const pugi::xml_node utc = Descendant(answer, ns::kSchema, "UTCDateTime");
  const pugi::xml_node date = Child(utc, ns::kSchema, "Date");
  const pugi::xml_node time = Child(utc, ns::kSchema, "Time");
  const int year = Number(Child(date, ns::kSchema, "Year"));
  const int month = Number(Child(date, ns::kSchema, "Month"));
  const int day = Number(Child(date, ns::kSchema, "Day"));
  const int hour = Number(Child(time, ns::kSchema, "Hour"));
  const int minute = Number(Child(time, ns::kSchema, "Minute"));
  const int second = Number(Child(time, ns::kSchema, "Second"));
  if (!Within(year, 1970, 9999) || !Within(month, 1, 12) || !Within(day, 1, 31) ||
      !Within(hour, 0, 23) || !Within(minute, 0, 59) || !Within(second, 0, 60)) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return std::chrono::system_clock::from_time_t(timegm(&parts));
}

std::optional<Ipv4Interface> FirstIpv4Interface(pugi::xml_node answer) {
  for (pugi::xml_node interface : Children(answer, ns::kDevice, "NetworkInterfaces")) {
    const pugi::xml_node ipConfig =
        Child(Child(interface, ns::kSchema, "IPv4"), ns::kSchema, "Config");
    pugi::xml_node address = Child(ipConfig, ns::kSchema, "Manual");
    if (!address) {
      address = Child(ipConfig, ns::kSchema, "FromDHCP");
    }
    Ipv4Interface found{interface.attribute("token").value(),
                        TextOf(Child(address, ns::kSchema, "Address")),
                        Number(Child(address, ns::kSchema, "PrefixLength"))};
    if (TextOf(Child(interface, ns::kSchema, "Enabled")) != "false" && !found.token.empty() &&
        text::IsDottedIpv4(found.address) && Within(found.prefix, 0, 32)) {
      return found;
    }
  }
  return std::nullopt;
}

bool ReportsWirelessInterface(pugi::xml_node answer) {
  const auto interfaces = Children(answer, ns::kDevice, "NetworkInterfaces");
  return std::any_of(interfaces.begin(), interfaces.end(), IsWireless);
}

std::string DefaultGateway(pugi::xml_node answer) {
  const std::string gateway = TextOf(Descendant(answer, ns::kSchema, "IPv4Address"));
  return gateway == "0.0.0.0" ? std::string() : gateway;
}

std::vector<std::string> Usernames(pugi::xml_node answer) {
  std::vector<std::string> names;
  for (pugi::xml_node user : Children(answer, ns::kDevice, "User")) {
    names.push_back(TextOf(Child(user, ns::kSchema, "Username")));
  }
  return names;
}

bool RebootNeeded(pugi::xml_node answer) {
  return TextOf(Descendant(answer, ns::kDevice, "RebootNeeded")) != "false";
}

std::string RebootMessage(pugi::xml_node answer) {
  return TextOf(Descendant(answer, ns::kDevice, "Message"));
}

// The first number in the message, taken as seconds when "second" follows.
std::optional<std::chrono::seconds> AnnouncedReboot(std::string_view message) {
  const size_t digit = message.find_first_of("0123456789");
  if (digit == std::string_view::npos) {
    return std::nullopt;
  }
  unsigned seconds = 0;
  const auto [end, status] =
      std::from_chars(message.data() + digit, message.data() + message.size(), seconds);
  const std::string_view rest = message.substr(static_cast<size_t>(end - message.data()));
  if (status != std::errc() || rest.find("second") == std::string_view::npos) {
    return std::nullopt;
  }
  return std::chrono::seconds(seconds);
}

} // namespace qzr::device::onvif
