#include "Configure.h"

#include <variant>

#include "device/protocol/DeviceFacts.h"
#include "device/protocol/MacNotation.h"
#include "text/Utf.h"
#include "wizard/PageChecks.h"

namespace qzr::camctl {
namespace {

constexpr std::chrono::milliseconds kRepairRestartWait{15000};
constexpr std::u16string_view kRepairLoginMessage =
    u"Password Error . Please Re-Enter The Correct Password";

CameraResult Result(const device::FoundCamera& found, Outcome outcome,
                    std::u16string_view message) {
  return {found.mac, outcome, text::ToUtf8(message), {}, {}, {}};
}

// A camera that answered but was refused by the agent (its certificate
// changed, or it offers less than it did) is told in the agent's own words;
// else it failed to answer, as noAnswer says.
CameraResult RefusedOr(device::DeviceAgent& agent, const device::FoundCamera& found,
                       std::u16string_view noAnswer) {
  if (agent.LastOutcome() == device::CallOutcome::Refused && !agent.LastRefusal().empty()) {
    return Result(found, Outcome::Refused, agent.LastRefusal());
  }
  return Result(found, Outcome::Failed, noAnswer);
}

std::u16string Text(const asio::ip::address_v4& address) {
  return text::FromUtf8(address.to_string());
}

// The administrator page's checks A and B with these credentials.
std::optional<std::u16string> LogIn(device::DeviceAgent& agent, const Credentials& credentials,
                                    std::optional<std::u16string_view> cameraId) {
  wizard::AccountInput input;
  input.oldId = credentials.id;
  input.oldPassword = credentials.password;
  const auto error = wizard::CheckAccount(input, cameraId, [&] {
    return app::AnswerOf(agent.Login(credentials.id, credentials.password));
  });
  return error ? std::optional<std::u16string>(error->message) : std::nullopt;
}

// The account to write, after logging in. Nothing to write when the
// camera's account already is the planned one (a QZR camera is tried with
// the planned credentials when the login's are refused). A QZR camera tells its
// administrator ID before a login; an ONVIF camera names it only after one,
// so the login proves the typed ID.
std::variant<wizard::AccountValues, std::u16string>
Account(device::DeviceAgent& agent, const CameraChange& change, bool onvif) {
  const std::optional<std::u16string> toldId =
      onvif ? std::nullopt : std::optional(wizard::CameraAdminId(agent.GetStrParam(u"SysAdminID")));
  const Credentials& login = change.login;
  const std::u16string cameraId = toldId.value_or(login.id);
  const auto refusal = LogIn(agent, login, toldId);
  if (!refusal) {
    return wizard::AccountValues{change.newId && *change.newId != cameraId,
                                 change.newPassword && *change.newPassword != login.password,
                                 login.id,
                                 login.password,
                                 change.newId.value_or(u""),
                                 change.newPassword.value_or(u"")};
  }
  // The ONVIF agent's own words tell why a camera refused the login (a
  // lockout, ONVIF users kept apart, a camera not activated), which the
  // wizard's password message does not.
  const std::u16string told =
      onvif && agent.LastOutcome() == device::CallOutcome::Refused && !agent.LastRefusal().empty()
          ? agent.LastRefusal()
          : *refusal;
  const bool accountPlanned = change.newId || change.newPassword;
  if (!accountPlanned) {
    return told;
  }
  // An ONVIF camera may lock out after a few failed logins: it gets one
  // login a run, so a wrong password costs it one failure, not two.
  if (onvif) {
    return told + u" (if an earlier run already gave the camera its new account, log in "
                  u"with that account)";
  }
  const Credentials planned{change.newId.value_or(login.id),
                            change.newPassword.value_or(login.password)};
  if (!LogIn(agent, planned, toldId)) {
    return wizard::AccountValues{false, false, planned.id, planned.password, {}, {}};
  }
  return *refusal;
}

struct WirelessNow {
  wizard::WirelessValues values;
  bool hexKey = false;
  std::u16string key;
};

WirelessNow ReadWireless(device::DeviceAgent& agent) {
  WirelessNow now;
  const int32_t mode = agent.GetIntParam(u"WlanMode");
  if (mode >= 0 && mode <= 2) {
    now.values.mode = mode;
  }
  now.values.networkName = agent.GetStrParam(u"WlanESSID");
  now.values.channel = static_cast<int16_t>(agent.GetIntParam(u"WlanChannel"));
  now.hexKey = wizard::IsHexKeyFlag(agent.GetIntParam(u"WlanWEPFlag"));
  now.key = agent.GetStrParam(now.hexKey ? u"WlanWEPKeyHEX" : u"WlanWEPKey");
  return now;
}

std::u16string WrittenName(const std::u16string& name) {
  return name == u"Any" ? std::u16string() : name;
}

// The wireless settings to write: the change over the camera's own.
wizard::WirelessValues Wireless(const WirelessNow& now, const WirelessChange& change) {
  wizard::WirelessValues values = now.values;
  if (change.mode) {
    values.mode = change.mode;
  }
  values.networkName = change.networkName.value_or(now.values.networkName);
  if (change.channel) {
    values.channel = *wizard::ParseChannel(*change.channel);
  }
  if (change.newKey) {
    values.keyFormat = change.keyFormat;
    values.newKey = *change.newKey;
    values.changeKey =
        *change.newKey != now.key || (change.keyFormat == wizard::KeyFormat::Hex) != now.hexKey;
  }
  return values;
}

bool SameWireless(const wizard::WirelessValues& wanted, const wizard::WirelessValues& now) {
  return wanted.mode == now.mode && WrittenName(wanted.networkName) == now.networkName &&
         wanted.channel == now.channel && !wanted.changeKey;
}

// SetNetwork and Restart; a restart whose answer was lost is asked after.
device::ApplyState RestartWith(device::DeviceAgent& agent, const wizard::IpValues& ip) {
  if (!agent.SetNetwork(ip.address, ip.mask, ip.gateway)) {
    return device::ApplyState::NotApplied;
  }
  if (agent.Restart(1, 0)) {
    return device::ApplyState::Applied;
  }
  return agent.LastOutcome() == device::CallOutcome::NoAnswer ? agent.ConfirmLastRestart()
                                                              : device::ApplyState::NotApplied;
}

bool SameIp(const wizard::IpValues& a, const wizard::IpValues& b) {
  return a.address == b.address && a.mask == b.mask && a.gateway == b.gateway;
}

// The camera's settings beside what the change would write over them.
struct Comparison {
  wizard::ApplyValues values;
  wizard::IpValues now;
  std::optional<WirelessNow> wirelessNow; // read when the change has wireless settings
};

// Connects and logs in as the administrator page does, then reads the
// settings the change concerns. A result instead when the camera does not
// answer at its address or refuses the login.
std::variant<Comparison, CameraResult>
Compare(device::DeviceAgent& agent, const device::FoundCamera& found, const CameraChange& change) {
  PointAt(agent, found);
  if (agent.Connect() == device::kConnectFailed) {
    return RefusedOr(agent, found,
                     u"The camera does not answer at its address " + Text(found.address) +
                         u"; give it one with \"qzr-camctl repair\".");
  }
  const bool wireless = protocol::IsWirelessModel(agent.GetIntParam(u"DeviceType"));
  const auto account = Account(agent, change, found.protocol == device::DeviceProtocol::Onvif);
  if (const auto* refusal = std::get_if<std::u16string>(&account)) {
    return Result(found, Outcome::Refused, *refusal);
  }
  Comparison comparison;
  comparison.values.account = std::get<wizard::AccountValues>(account);
  comparison.now = {agent.GetStrParam(u"SysIPAddress"), agent.GetStrParam(u"SysSubnetMask"),
                    agent.GetStrParam(u"SysDefaultGateway")};
  const wizard::IpValues& now = comparison.now;
  comparison.values.ip = {change.ip.value_or(now.address), change.mask.value_or(now.mask),
                          change.gateway.value_or(now.gateway)};
  if (wireless && change.wireless.Requested()) {
    comparison.wirelessNow = ReadWireless(agent);
    comparison.values.wireless = Wireless(*comparison.wirelessNow, change.wireless);
  }
  return comparison;
}

bool Unchanged(const Comparison& comparison) {
  const wizard::ApplyValues& values = comparison.values;
  return !values.account.changeId && !values.account.changePassword &&
         SameIp(values.ip, comparison.now) &&
         (!values.wireless || SameWireless(*values.wireless, comparison.wirelessNow->values));
}

// Adds the field to changes when its value would change.
void AddDifference(std::vector<FieldChange>& changes, std::string field, std::u16string_view now,
                   std::u16string_view wanted) {
  if (now != wanted) {
    changes.push_back({std::move(field), text::ToUtf8(now), text::ToUtf8(wanted), false});
  }
}

std::u16string ModeText(const std::optional<int>& mode) {
  return mode ? text::FromUtf8(std::string(WlanModeName(*mode))) : u"";
}

void AddWirelessDifferences(std::vector<FieldChange>& changes, const wizard::WirelessValues& wanted,
                            const wizard::WirelessValues& now) {
  AddDifference(changes, "wlan_mode", ModeText(now.mode), ModeText(wanted.mode));
  AddDifference(changes, "essid", now.networkName, WrittenName(wanted.networkName));
  AddDifference(changes, "channel", text::FromUtf8(std::to_string(now.channel)),
                text::FromUtf8(std::to_string(wanted.channel)));
  if (wanted.changeKey) {
    changes.push_back({"wep_key", {}, {}, true});
  }
}

// The settings that would change, in the order the plan names them.
std::vector<FieldChange> Differences(const Comparison& comparison) {
  const wizard::ApplyValues& values = comparison.values;
  std::vector<FieldChange> changes;
  AddDifference(changes, "ip", comparison.now.address, values.ip.address);
  AddDifference(changes, "mask", comparison.now.mask, values.ip.mask);
  AddDifference(changes, "gateway", comparison.now.gateway, values.ip.gateway);
  if (values.account.changeId) {
    AddDifference(changes, "admin_id", values.account.currentId, values.account.newId);
  }
  if (values.account.changePassword) {
    changes.push_back({"admin_password", {}, {}, true});
  }
  if (values.wireless) {
    AddWirelessDifferences(changes, *values.wireless, comparison.wirelessNow->values);
  }
  return changes;
}

} // namespace

void PointAt(device::DeviceAgent& agent, const device::FoundCamera& found) {
  agent.ModeFlag(0);
  agent.TargetIp(Text(found.address));
  agent.TargetMac(text::FromUtf8(protocol::AgentNotation(found.mac)));
  agent.TargetPort(protocol::kConfigPort);
  agent.ModeFlag(0);
}

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
  case Outcome::Restarted:
    return "restarted";
  case Outcome::Applied:
    return "applied";
  case Outcome::Unchanged:
    return "unchanged";
  case Outcome::Refused:
    return "refused";
  case Outcome::Failed:
    return "failed";
  case Outcome::Unconfirmed:
    return "unconfirmed";
  case Outcome::WouldChange:
    return "would change";
  }
  return "failed";
}

bool Succeeded(Outcome outcome) {
  return outcome == Outcome::Applied || outcome == Outcome::Unchanged ||
         outcome == Outcome::WouldChange;
}

CameraResult ConfigureCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                             const CameraChange& change) {
  const auto compared = Compare(agent, found, change);
  if (const auto* result = std::get_if<CameraResult>(&compared)) {
    return *result;
  }
  const wizard::ApplyValues& values = std::get<Comparison>(compared).values;
  if (Unchanged(std::get<Comparison>(compared))) {
    return Result(found, Outcome::Unchanged, u"");
  }
  device::SelectedCamera selected;
  const wizard::ApplyOutcome outcome = wizard::ApplySettings(agent, selected, values);
  if (outcome.state == device::ApplyState::NotApplied) {
    return Result(found, Outcome::Refused, outcome.refusal);
  }
  // Applied, or unknown when the restart's answer was lost: the search
  // after the restart tells which.
  CameraResult result = Result(found, Outcome::Restarted, outcome.refusal);
  result.address = text::ToUtf8(values.ip.address);
  result.restartWait = values.wireless ? wizard::kWirelessRestartWait : wizard::kWiredRestartWait;
  return result;
}

CameraResult CheckCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                         const CameraChange& change) {
  const auto compared = Compare(agent, found, change);
  if (const auto* result = std::get_if<CameraResult>(&compared)) {
    return *result;
  }
  const Comparison& comparison = std::get<Comparison>(compared);
  if (Unchanged(comparison)) {
    return Result(found, Outcome::Unchanged, u"");
  }
  CameraResult result = Result(found, Outcome::WouldChange, u"");
  result.changes = Differences(comparison);
  return result;
}

CameraResult RepairCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                          const CameraChange& change) {
  PointAt(agent, found);
  if (agent.LoginState() != device::kAdministratorLoginExpected) {
    return RefusedOr(agent, found, u"The camera did not answer by its MAC.");
  }
  const int32_t login = agent.Login(change.login.id, change.login.password);
  if (login == device::kLoginRejected) {
    return Result(found, Outcome::Refused, kRepairLoginMessage);
  }
  if (login != device::kLoginAccepted) {
    return Result(found, Outcome::Failed, u"The camera did not answer the login.");
  }
  const wizard::IpValues now{Text(found.address), Text(found.mask), Text(found.gateway)};
  const wizard::IpValues wanted{*change.ip, *change.mask, *change.gateway};
  if (SameIp(wanted, now)) {
    return Result(found, Outcome::Unchanged, u"");
  }
  if (RestartWith(agent, wanted) == device::ApplyState::NotApplied) {
    return Result(found, Outcome::Refused,
                  u"The camera refused the new network settings. " + agent.LastRefusal());
  }
  CameraResult result = Result(found, Outcome::Restarted, u"");
  result.address = text::ToUtf8(wanted.address);
  result.restartWait = kRepairRestartWait;
  return result;
}

} // namespace qzr::camctl
