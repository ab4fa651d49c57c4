#include "CameraSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <sstream>
#include <vector>

#include "text/Hex.h"
#include "text/Utf.h"

namespace qzr::camd {
namespace {

enum class Kind { Int, Str };

struct Param {
  std::string_view name;
  Kind kind;
  bool wirelessOnly;
  bool writable;
  int32_t CameraSettings::*number = nullptr;
  std::string CameraSettings::*text = nullptr;
};

constexpr std::string_view kPasswordName = "SysAdminPassword";

// The password has no field: the camera keeps only the registration record
// of it, and a new one arrives as a registration, never as a value.
const Param kParams[] = {
    {"DeviceType", Kind::Int, false, false, &CameraSettings::deviceType},
    {"SysAdminID", Kind::Str, false, true, nullptr, &CameraSettings::adminId},
    {kPasswordName, Kind::Str, false, false},
    {"SysIPAssignment", Kind::Int, false, true, &CameraSettings::ipAssignment},
    {"SysIPAddress", Kind::Str, false, true, nullptr, &CameraSettings::address},
    {"SysSubnetMask", Kind::Str, false, true, nullptr, &CameraSettings::mask},
    {"SysDefaultGateway", Kind::Str, false, true, nullptr, &CameraSettings::gateway},
    {"WlanMode", Kind::Int, true, true, &CameraSettings::wlanMode},
    {"WlanESSID", Kind::Str, true, true, nullptr, &CameraSettings::wlanEssid},
    {"WlanChannel", Kind::Int, true, true, &CameraSettings::wlanChannel},
    {"WlanWEPFlag", Kind::Int, true, true, &CameraSettings::wlanWepFlag},
    {"WlanWEPKeyHEX", Kind::Str, true, true, nullptr, &CameraSettings::wlanWepKeyHex},
    {"WlanWEPKey", Kind::Str, true, true, nullptr, &CameraSettings::wlanWepKey},
};

// An 802.11 network name has at most 32 bytes.
constexpr size_t kMaxEssidBytes = 32;

// What the camera list and the account page read before a login; everything
// else needs one.
bool ReadableBeforeLogin(std::string_view name) {
  return name == "DeviceType" || name == "SysAdminID";
}

// Lengths in the 16-bit characters the program counts.
size_t Characters(std::string_view text) {
  return text::FromUtf8(text).size();
}

const Param* FindParam(const CameraSettings& settings, std::string_view name) {
  for (const Param& param : kParams) {
    if (param.name == name) {
      return param.wirelessOnly && !settings.IsWireless() ? nullptr : &param;
    }
  }
  return nullptr;
}

bool IsHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Why the camera refuses a value, or nothing when it takes it.
std::optional<std::string> ValueProblem(std::string_view name, const ParamValue& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) {
    if (name == "SysIPAssignment") {
      return *number == 0 || *number == 1 ? std::nullopt
                                          : std::optional<std::string>("it must be 0 or 1");
    }
    if (name == "WlanMode") {
      return *number >= 0 && *number <= 2 ? std::nullopt
                                          : std::optional<std::string>("it must be 0, 1 or 2");
    }
    if (name == "WlanChannel") {
      return *number >= protocol::kFirstChannel && *number <= protocol::kLastChannel
                 ? std::nullopt
                 : std::optional<std::string>("channels go from 1 to 14");
    }
    return *number >= -32768 && *number <= 32767 // WlanWEPFlag: a 16-bit word
               ? std::nullopt
               : std::optional<std::string>("it must fit in 16 bits");
  }
  const std::string& text = std::get<std::string>(value);
  if (name == "SysAdminID") {
    if (text.empty() || Characters(text) > protocol::kAdminIdLimit) {
      return "the ID must have 1 to 12 characters";
    }
    return std::nullopt;
  }
  if (name == "SysIPAddress" || name == "SysSubnetMask") {
    return IsDottedIpv4(text)
               ? std::nullopt
               : std::optional<std::string>("\"" + text + "\" is not an IPv4 address");
  }
  if (name == "SysDefaultGateway") {
    return text.empty() || IsDottedIpv4(text)
               ? std::nullopt
               : std::optional<std::string>("\"" + text + "\" is not an IPv4 address");
  }
  if (name == "WlanWEPKeyHEX") {
    return (text.empty() || text.size() == 10 || text.size() == 26) && IsHex(text)
               ? std::nullopt
               : std::optional<std::string>("a hexadecimal key has 10 or 26 hexadecimal digits");
  }
  if (name == "WlanWEPKey") {
    return text.empty() || text.size() == 5 || text.size() == 13
               ? std::nullopt
               : std::optional<std::string>("a text key has 5 or 13 characters");
  }
  return text.size() <= kMaxEssidBytes // WlanESSID
             ? std::nullopt
             : std::optional<std::string>("a network name has at most 32 bytes");
}

// Whether every stored value is one the camera would take.
bool Usable(const CameraSettings& settings) {
  for (const Param& param : kParams) {
    if ((param.wirelessOnly && !settings.IsWireless()) || !param.writable) {
      continue;
    }
    const ParamValue value = param.number != nullptr ? ParamValue(settings.*(param.number))
                                                     : ParamValue(settings.*(param.text));
    if (ValueProblem(param.name, value)) {
      return false;
    }
  }
  return !NetworkProblem(settings.address, settings.mask, settings.gateway);
}

bool ParseAttempts(std::string_view text, std::vector<AttemptId>& out) {
  out.clear();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    AttemptId id{};
    if (item.size() != 2 * id.size() || out.size() >= kAttemptsKept) {
      return false;
    }
    for (size_t i = 0; i < id.size(); ++i) {
      unsigned value = 0;
      if (std::from_chars(item.data() + 2 * i, item.data() + 2 * i + 2, value, 16).ptr !=
          item.data() + 2 * i + 2) {
        return false;
      }
      id[i] = static_cast<uint8_t>(value);
    }
    out.push_back(id);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

// Each stored field: its key and how to read and write it as text.
struct StoredField {
  std::string_view key;
  std::function<std::string(const CameraSettings&)> get;
  std::function<bool(CameraSettings&, std::string_view)> set;
  bool optional = false; // files from before it was kept lack it
};

bool ParseInt(std::string_view text, int32_t& out) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), out);
  return status == std::errc() && end == text.data() + text.size();
}

bool ParseMac(std::string_view text, protocol::Mac& mac) {
  const auto parsed = protocol::ParseColonNotation(text);
  if (parsed) {
    mac = *parsed;
  }
  return parsed.has_value();
}

StoredField IntField(std::string_view key, int32_t CameraSettings::*member) {
  return {key, [member](const CameraSettings& s) { return std::to_string(s.*member); },
          [member](CameraSettings& s, std::string_view v) { return ParseInt(v, s.*member); }};
}

StoredField TextField(std::string_view key, std::string CameraSettings::*member) {
  return {key, [member](const CameraSettings& s) { return s.*member; },
          [member](CameraSettings& s, std::string_view v) {
            s.*member = std::string(v);
            return true;
          }};
}

const std::vector<StoredField>& StoredFields() {
  static const std::vector<StoredField> fields = {
      {"mac", [](const CameraSettings& s) { return protocol::ColonNotation(s.mac); },
       [](CameraSettings& s, std::string_view v) { return ParseMac(v, s.mac); }},
      IntField("device_type", &CameraSettings::deviceType),
      TextField("address", &CameraSettings::address),
      TextField("mask", &CameraSettings::mask),
      TextField("gateway", &CameraSettings::gateway),
      TextField("admin_id", &CameraSettings::adminId),
      {"admin_credential",
       [](const CameraSettings& s) { return protocol::auth::CredentialText(s.admin); },
       [](CameraSettings& s, std::string_view v) {
         auto credential = protocol::auth::ParseCredential(v);
         if (credential) {
           s.admin = std::move(*credential);
         }
         return credential.has_value();
       }},
      IntField("ip_assignment", &CameraSettings::ipAssignment),
      IntField("wlan_mode", &CameraSettings::wlanMode),
      TextField("wlan_essid", &CameraSettings::wlanEssid),
      IntField("wlan_channel", &CameraSettings::wlanChannel),
      IntField("wlan_wep_flag", &CameraSettings::wlanWepFlag),
      TextField("wlan_wep_key_hex", &CameraSettings::wlanWepKeyHex),
      TextField("wlan_wep_key", &CameraSettings::wlanWepKey),
      {"applied_attempts",
       [](const CameraSettings& s) {
         std::string out;
         for (const AttemptId& id : s.appliedAttempts) {
           out += (out.empty() ? "" : ",") + text::LowerHex(id);
         }
         return out;
       },
       [](CameraSettings& s, std::string_view v) { return ParseAttempts(v, s.appliedAttempts); }},
      {"onvif_password", [](const CameraSettings& s) { return s.onvifPassword; },
       [](CameraSettings& s, std::string_view v) { return s.onvifPassword = v, true; }, true},
      {"onvif_user_created", [](const CameraSettings& s) { return s.onvifUserCreated ? "1" : "0"; },
       [](CameraSettings& s, std::string_view v) {
         s.onvifUserCreated = v == "1";
         return v == "0" || v == "1";
       },
       true},
  };
  return fields;
}

} // namespace

std::variant<ParamValue, Refusal> ReadParam(const CameraSettings& settings, std::string_view name,
                                            bool authenticated) {
  const Param* param = FindParam(settings, name);
  if (param == nullptr) {
    return Refusal::UnknownName;
  }
  if (name == kPasswordName) {
    return Refusal::Refused; // never disclosed
  }
  if (!authenticated && !ReadableBeforeLogin(name)) {
    return Refusal::NotLoggedIn;
  }
  if (param->number != nullptr) {
    return settings.*(param->number);
  }
  return settings.*(param->text);
}

std::optional<std::string> AdminPasswordProblem(std::string_view password) {
  if (password.empty() || Characters(password) > protocol::kAdminPasswordLimit) {
    return "the password must have 1 to 8 characters";
  }
  return std::nullopt;
}

std::optional<WriteRefusal> CheckWrite(const CameraSettings& settings, std::string_view name,
                                       const ParamValue& value) {
  if (name == kPasswordName) {
    return WriteRefusal{Refusal::Refused, "a new password is registered, never sent"};
  }
  const Param* param = FindParam(settings, name);
  if (param == nullptr || !param->writable) {
    return WriteRefusal{Refusal::UnknownName, "the camera has no such setting"};
  }
  const bool isInt = std::holds_alternative<int32_t>(value);
  if (isInt != (param->kind == Kind::Int)) {
    return WriteRefusal{Refusal::WrongType,
                        isInt ? "it takes a text, not a number" : "it takes a number, not a text"};
  }
  if (auto problem = ValueProblem(name, value)) {
    return WriteRefusal{Refusal::InvalidValue, std::move(*problem)};
  }
  return std::nullopt;
}

std::optional<std::string> NetworkProblem(std::string_view address, std::string_view mask,
                                          std::string_view gateway) {
  const auto host = text::ParseDottedIpv4(address);
  const auto bits = text::ParseDottedIpv4(mask);
  if (!host) {
    return "\"" + std::string(address) + "\" is not an IPv4 address";
  }
  if (!bits) {
    return "\"" + std::string(mask) + "\" is not a subnet mask";
  }
  // A mask is ones then zeros, and leaves room for hosts.
  const uint32_t inverted = ~*bits;
  if ((inverted & (inverted + 1)) != 0 || *bits == 0 || inverted < 3) {
    return "the subnet mask " + std::string(mask) + " cannot be used";
  }
  const uint32_t first = *host >> 24;
  if (first == 0 || (first >= 224 && first <= 255)) {
    return "the address " + std::string(address) + " cannot be given to a camera";
  }
  if ((*host & inverted) == 0 || (*host & inverted) == inverted) {
    return "the address " + std::string(address) + " is the network or broadcast address of " +
           "its subnet";
  }
  if (gateway.empty() || gateway == "0.0.0.0") {
    return std::nullopt;
  }
  const auto router = text::ParseDottedIpv4(gateway);
  if (!router) {
    return "\"" + std::string(gateway) + "\" is not an IPv4 address";
  }
  if ((*router & *bits) != (*host & *bits) || *router == *host || (*router & inverted) == 0 ||
      (*router & inverted) == inverted) {
    return "the gateway " + std::string(gateway) + " is not another host of the camera's subnet";
  }
  return std::nullopt;
}

void ApplyWrite(CameraSettings& settings, std::string_view name, const ParamValue& value) {
  const Param* param = FindParam(settings, name);
  if (param == nullptr) {
    return;
  }
  if (param->number != nullptr) {
    settings.*(param->number) = std::get<int32_t>(value);
  } else {
    settings.*(param->text) = std::get<std::string>(value);
  }
}

std::string SettingsText(const CameraSettings& settings) {
  std::string out;
  for (const StoredField& field : StoredFields()) {
    std::string value = field.get(settings);
    // Values are single lines: an escaped newline or backslash keeps them so.
    std::string escaped;
    for (const char c : value) {
      if (c == '\\') {
        escaped += "\\\\";
      } else if (c == '\n') {
        escaped += "\\n";
      } else {
        escaped += c;
      }
    }
    out += std::string(field.key) + "=" + escaped + "\n";
  }
  return out;
}

std::optional<CameraSettings> ParseSettings(std::string_view text, std::string* problem) {
  const auto fail = [problem](std::string why) -> std::optional<CameraSettings> {
    if (problem != nullptr) {
      *problem = std::move(why);
    }
    return std::nullopt;
  };
  const std::vector<StoredField>& fields = StoredFields();
  std::vector<bool> seen(fields.size(), false);
  CameraSettings settings;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      return fail("a line is not key=value");
    }
    const std::string_view key = std::string_view(line).substr(0, equals);
    std::string value;
    for (size_t i = equals + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[i + 1] == 'n' ? '\n' : line[i + 1];
        ++i;
      } else {
        value += line[i];
      }
    }
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [key](const StoredField& item) { return item.key == key; });
    if (field == fields.end()) {
      return fail("the key " + std::string(key) + " is unknown");
    }
    const size_t index = static_cast<size_t>(field - fields.begin());
    if (seen[index]) {
      return fail("the key " + std::string(key) + " appears twice");
    }
    seen[index] = true;
    if (!field->set(settings, value)) {
      return fail("the value of " + std::string(key) + " cannot be read");
    }
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && !fields[i].optional) {
      return fail("the key " + std::string(fields[i].key) + " is missing");
    }
  }
  if (!Usable(settings)) {
    return fail("it holds a value the camera would refuse");
  }
  return settings;
}

bool WriteFileAtomically(const std::string& path, std::string_view content) {
  AttemptId suffix{};
  protocol::auth::RandomBytes(suffix.data(), suffix.size());
  const std::string temporary = path + ".new-" + text::LowerHex(suffix);
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n <= 0) {
      break;
    }
    written += static_cast<size_t>(n);
  }
  const bool synced = written == content.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!synced || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable.
  const size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

} // namespace qzr::camd
