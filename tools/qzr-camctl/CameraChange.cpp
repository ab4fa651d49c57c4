#include "CameraChange.h"

#include <algorithm>

#include "device/protocol/MacNotation.h"
#include "wizard/PageChecks.h"

namespace qzr::camctl {
namespace {

std::optional<Refusal> CheckAccountValues(const CameraChange& change) {
  // The current ID and password are proven to the camera at login; here only
  // the new values are checked, each given once, so its reconfirmation is
  // itself.
  const std::u16string newId = change.newId.value_or(u"");
  const std::u16string newPassword = change.newPassword.value_or(u"");
  wizard::AccountInput input;
  input.changeId = change.newId.has_value();
  input.changePassword = change.newPassword.has_value();
  input.newId = input.idReconfirm = newId;
  input.newPassword = input.passwordReconfirm = newPassword;
  const auto error = wizard::CheckAccount(input, {}, [] { return app::LoginAnswer::Accepted; });
  if (!error) {
    return std::nullopt;
  }
  const bool idError = error->field == wizard::AccountField::NewId;
  return Refusal{idError ? "--new-id" : "--new-password-file", std::u16string(error->message)};
}

std::optional<Refusal> CheckWirelessValues(const WirelessChange& wireless) {
  const std::u16string name = wireless.networkName.value_or(u"");
  const std::u16string key = wireless.newKey.value_or(u"");
  if (const auto error =
          wizard::CheckWireless(name, wireless.newKey.has_value(), wireless.keyFormat, key, key)) {
    const bool nameError = error->field == wizard::WirelessField::NetworkName;
    return Refusal{nameError ? "--essid" : "--wep-key-file", std::u16string(error->message)};
  }
  if (wireless.channel && !wizard::ParseChannel(*wireless.channel)) {
    return Refusal{"--channel", std::u16string(wizard::kChannelMessage)};
  }
  return std::nullopt;
}

} // namespace

std::optional<int> ParseWlanMode(std::string_view name) {
  if (name == "infrastructure") {
    return 0;
  }
  if (name == "80211adhoc") {
    return 1;
  }
  if (name == "adhoc") {
    return 2;
  }
  return std::nullopt;
}

std::string_view WlanModeName(int mode) {
  constexpr std::string_view kNames[] = {"infrastructure", "80211adhoc", "adhoc"};
  return mode >= 0 && mode < 3 ? kNames[mode] : "";
}

std::optional<wizard::KeyFormat> ParseKeyFormat(std::string_view name) {
  if (name == "ascii") {
    return wizard::KeyFormat::Text;
  }
  if (name == "hex") {
    return wizard::KeyFormat::Hex;
  }
  return std::nullopt;
}

std::optional<protocol::Mac> ParseMac(std::string_view text) {
  std::string colons(text);
  std::replace_if(
      colons.begin(), colons.end(), [](char c) { return c == '-' || c == ' '; }, ':');
  return protocol::ParseColonNotation(colons);
}

std::optional<Refusal> CheckChange(const CameraChange& change, std::u16string_view currentIp,
                                   std::u16string_view currentMask, bool wireless) {
  if (auto refusal = CheckAccountValues(change)) {
    return refusal;
  }
  const std::u16string ip = change.ip.value_or(std::u16string(currentIp));
  const std::u16string mask = change.mask.value_or(std::u16string(currentMask));
  const bool maskUnknown = currentMask.empty() && !change.mask;
  if (maskUnknown && change.ip) {
    return Refusal{"--mask", u"This camera tells its subnet mask only after a login: give the "
                             u"new address's mask as well."};
  }
  if (maskUnknown) {
    // Nothing of the address changes, and the camera's mask is not known yet.
  } else if (const auto error = wizard::CheckAddress(ip, mask)) {
    const bool ipError = error->field == wizard::AddressField::IpAddress;
    return Refusal{ipError ? "--ip" : "--mask", std::u16string(error->message)};
  }
  if (!change.wireless.Requested()) {
    return std::nullopt;
  }
  if (!wireless) {
    return Refusal{"", u"The camera is the wired model: it has no wireless settings."};
  }
  return CheckWirelessValues(change.wireless);
}

} // namespace qzr::camctl
