#include "wizard/ApplySequence.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

#include "app/CameraOpening.h"
#include "bits/BitOps.h"
#include "device/protocol/DeviceFacts.h"
#include "text/Trim.h"
#include "text/Utf.h"

namespace qzr::wizard {
namespace {

constexpr int16_t kFixedAddressing = 1;

// The wireless page shows an empty network name as "any"; "Any", "any" or
// "ANY" kept by the user all mean any network, which the camera stores as an
// empty name.
bool IsAnyNetwork(std::u16string_view name) {
  constexpr std::u16string_view kAny = u"any";
  return name.size() == kAny.size() &&
         std::equal(name.begin(), name.end(), kAny.begin(), [](char16_t typed, char16_t lower) {
           return (typed >= u'A' && typed <= u'Z' ? typed - u'A' + u'a' : typed) == lower;
         });
}

// The label the user knows a written parameter by: the field's own, on the
// page where it was typed.
std::u16string_view FieldLabel(std::u16string_view name) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kLabels[] = {
      {u"WlanMode", u"the Connection Mode"},
      {u"WlanESSID", u"the Network Name (SSID)"},
      {u"WlanChannel", u"the Wireless Channel"},
      {u"WlanWEPKey", u"the New Encryption WEP Key"},
      {u"WlanWEPKeyHEX", u"the New Encryption WEP Key"},
      {u"WlanWEPFlag", u"the WEP key format"},
      {u"SysAdminID", u"the Admin ID"},
      {u"SysAdminPassword", u"the New Password"},
      {u"SysIPAssignment", u"the fixed IP address setting"},
      {u"SysIPAddress", u"the IP Address"},
      {u"SysSubnetMask", u"the Subnet Mask"},
      {u"SysDefaultGateway", u"the Default Gateway"}};
  for (const auto& [parameter, label] : kLabels) {
    if (parameter == name) {
      return label;
    }
  }
  return name;
}

// The agent's refusal names the parameter; the user reads the field's label
// in its place.
std::u16string InFieldTerms(std::u16string refusal, std::u16string_view name) {
  const std::u16string_view label = FieldLabel(name);
  for (size_t at = refusal.find(name); at != std::u16string::npos;
       at = refusal.find(name, at + label.size())) {
    refusal.replace(at, name.size(), label);
  }
  return refusal;
}

std::u16string Stars(size_t count) {
  return std::u16string(count, u'*');
}

// One write of the sequence: done, or the text that says what was refused.
class Writer {
public:
  explicit Writer(device::DeviceAgent& camTemp) : camTemp_(camTemp) {}

  bool Number(std::u16string_view name, int16_t value) {
    return Check(camTemp_.SetParam(name, value), name);
  }
  bool Text(std::u16string_view name, std::u16string_view value) {
    return Check(camTemp_.SetParam(name, value), name);
  }
  // A number read back: nothing when the camera did not give it, so that
  // nothing is written from a failed read.
  std::optional<int32_t> Read(std::u16string_view name) {
    const int32_t value = camTemp_.GetIntParam(name);
    if (camTemp_.LastOutcome() != device::CallOutcome::Answered) {
      refusal_ = InFieldTerms(camTemp_.LastRefusal(), name);
      return std::nullopt;
    }
    return value;
  }
  const std::u16string& refusal() const { return refusal_; }

private:
  bool Check(bool accepted, std::u16string_view name) {
    if (!accepted) {
      refusal_ = InFieldTerms(camTemp_.LastRefusal(), name);
    }
    return accepted;
  }

  device::DeviceAgent& camTemp_;
  std::u16string refusal_;
};

bool WriteWireless(Writer& write, const WirelessValues& wireless) {
  const std::u16string_view name =
      IsAnyNetwork(wireless.networkName) ? std::u16string_view() : wireless.networkName;
  if (!write.Number(u"WlanMode", static_cast<int16_t>(wireless.mode.value_or(0))) ||
      !write.Text(u"WlanESSID", name)) {
    return false;
  }
  if (!SetsChannelAndKey(wireless.protocol)) {
    return true;
  }
  if (!write.Number(u"WlanChannel", wireless.channel)) {
    return false;
  }
  // The flag copy records the key's format; it is written right after a new
  // key, so that the camera reads the key the way it was given.
  const auto current = write.Read(u"WlanWEPFlag");
  if (!current) {
    return false;
  }
  int16_t flag = modBitOps::LongToInt(*current);
  if (wireless.keyFormat == KeyFormat::Hex) {
    modBitOps::BitSetInteger(flag, protocol::kHexKeyBitNumber);
  } else if (wireless.keyFormat == KeyFormat::Text) {
    modBitOps::BitClearInteger(flag, protocol::kHexKeyBitNumber);
  }
  if (!wireless.changeKey || wireless.keyFormat == KeyFormat::None) {
    return true;
  }
  const std::u16string_view keyName =
      wireless.keyFormat == KeyFormat::Hex ? u"WlanWEPKeyHEX" : u"WlanWEPKey";
  return write.Text(keyName, wireless.newKey) && write.Number(u"WlanWEPFlag", flag);
}

bool WriteAccount(Writer& write, const AccountValues& account) {
  if (!account.changeId && !account.changePassword) {
    return true;
  }
  // The ID as it will be; the password only when it changes, so that the
  // current one never travels.
  return write.Text(u"SysAdminID", SummaryId(account)) &&
         (!account.changePassword || write.Text(u"SysAdminPassword", account.newPassword));
}

bool WriteAddress(Writer& write, device::SelectedCamera& selected, const IpValues& ip) {
  selected.SubnetMask = ip.mask;
  selected.IpAddress = ip.address;
  selected.DefaultGateway = ip.gateway;
  return write.Number(u"SysIPAssignment", kFixedAddressing) &&
         write.Text(u"SysIPAddress", ip.address) && write.Text(u"SysSubnetMask", ip.mask) &&
         write.Text(u"SysDefaultGateway", ip.gateway);
}

} // namespace

std::optional<int16_t> ParseChannel(std::u16string_view text) {
  // The number as the wizard's conversion reads it: spaces around it do not
  // count.
  const std::string digits = text::ToUtf8(text::TrimSpaces(text));
  int value = 0;
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || status != std::errc() || end != digits.data() + digits.size() ||
      value < protocol::kFirstChannel || value > protocol::kLastChannel) {
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

std::u16string SummaryId(const AccountValues& account) {
  return account.changeId ? account.newId : account.currentId;
}

std::u16string SummaryPassword(const AccountValues& account) {
  return Stars((account.changePassword ? account.newPassword : account.currentPassword).size());
}

std::optional<std::u16string> SummaryKey(bool changeKey, std::u16string_view newKey,
                                         std::u16string_view currentKey) {
  if (changeKey) {
    return Stars(newKey.size());
  }
  const size_t length = text::TrimSpaces(currentKey).size();
  if (length == 0) {
    return std::nullopt;
  }
  return Stars(length == 5 || length == 10 || length == 13 ? length : 26);
}

ApplyOutcome ApplySettings(device::DeviceAgent& camTemp, device::SelectedCamera& selected,
                           const ApplyValues& values) {
  Writer write(camTemp);
  const bool written = (!values.wireless || WriteWireless(write, *values.wireless)) &&
                       WriteAccount(write, values.account) &&
                       WriteAddress(write, selected, values.ip);
  if (!written) {
    return {device::ApplyState::NotApplied, write.refusal()};
  }
  if (camTemp.Restart(1, 0)) {
    return {device::ApplyState::Applied, {}};
  }
  const bool unanswered = camTemp.LastOutcome() == device::CallOutcome::NoAnswer;
  return {unanswered ? device::ApplyState::Unknown : device::ApplyState::NotApplied,
          camTemp.LastRefusal()};
}

ApplyOutcome ApplyInSession(device::DeviceAgent& camTemp, device::SelectedCamera& selected,
                            const ApplyValues& values) {
  ApplyOutcome outcome = ApplySettings(camTemp, selected, values);
  if (outcome.state != device::ApplyState::NotApplied ||
      camTemp.LastOutcome() != device::CallOutcome::NotLoggedIn) {
    return outcome;
  }
  switch (app::AnswerOf(camTemp.Login(values.account.currentId, values.account.currentPassword))) {
  case app::LoginAnswer::Accepted:
    return ApplySettings(camTemp, selected, values);
  case app::LoginAnswer::NoAnswer:
    return outcome; // the agent's last outcome tells it
  default:
    outcome.loginRefused = true;
    return outcome;
  }
}

} // namespace qzr::wizard
