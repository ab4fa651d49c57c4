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

CameraResult Result(const CameraChange& change, Outcome outcome, std::u16string_view message) {
  return {change.mac, outcome, text::ToUtf8(message), {}, {}};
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
// camera's account already is the planned one. A QZR camera tells its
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
  const Credentials planned{change.newId.value_or(login.id),
                            change.newPassword.value_or(login.password)};
  if ((change.newId || change.newPassword) && !LogIn(agent, planned, toldId)) {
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
  }
  return "failed";
}

bool Succeeded(Outcome outcome) {
  return outcome == Outcome::Applied || outcome == Outcome::Unchanged;
}

CameraResult ConfigureCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                             const CameraChange& change) {
  PointAt(agent, found);
  if (agent.Connect() == device::kConnectFailed) {
    return Result(change, Outcome::Failed,
                  u"The camera does not answer at its address " + Text(found.address) +
                      u"; give it one with \"qzr-camctl repair\".");
  }
  const bool wireless = protocol::IsWirelessModel(agent.GetIntParam(u"DeviceType"));
  const auto account = Account(agent, change, found.protocol == device::DeviceProtocol::Onvif);
  if (const auto* refusal = std::get_if<std::u16string>(&account)) {
    return Result(change, Outcome::Refused, *refusal);
  }
  wizard::ApplyValues values;
  values.account = std::get<wizard::AccountValues>(account);
  const wizard::IpValues now{agent.GetStrParam(u"SysIPAddress"),
                             agent.GetStrParam(u"SysSubnetMask"),
                             agent.GetStrParam(u"SysDefaultGateway")};
  values.ip = {change.ip.value_or(now.address), change.mask.value_or(now.mask),
               change.gateway.value_or(now.gateway)};
  bool sameWireless = true;
  if (wireless && change.wireless.Requested()) {
    const WirelessNow wirelessNow = ReadWireless(agent);
    values.wireless = Wireless(wirelessNow, change.wireless);
    sameWireless = SameWireless(*values.wireless, wirelessNow.values);
  }
  if (!values.account.changeId && !values.account.changePassword && SameIp(values.ip, now) &&
      sameWireless) {
    return Result(change, Outcome::Unchanged, u"");
  }
  device::SelectedCamera selected;
  const wizard::ApplyOutcome outcome = wizard::ApplySettings(agent, selected, values);
  if (outcome.state == device::ApplyState::NotApplied) {
    return Result(change, Outcome::Refused, outcome.refusal);
  }
  // Applied, or unknown when the restart's answer was lost: the search
  // after the restart tells which.
  CameraResult result = Result(change, Outcome::Restarted, outcome.refusal);
  result.address = text::ToUtf8(values.ip.address);
  result.restartWait = values.wireless ? wizard::kWirelessRestartWait : wizard::kWiredRestartWait;
  return result;
}

CameraResult RepairCamera(device::DeviceAgent& agent, const device::FoundCamera& found,
                          const CameraChange& change) {
  PointAt(agent, found);
  if (agent.LoginState() != device::kAdministratorLoginExpected) {
    return Result(change, Outcome::Failed, u"The camera did not answer by its MAC.");
  }
  const int32_t login = agent.Login(change.login.id, change.login.password);
  if (login == device::kLoginRejected) {
    return Result(change, Outcome::Refused, kRepairLoginMessage);
  }
  if (login != device::kLoginAccepted) {
    return Result(change, Outcome::Failed, u"The camera did not answer the login.");
  }
  const wizard::IpValues now{Text(found.address), Text(found.mask), Text(found.gateway)};
  const wizard::IpValues wanted{*change.ip, *change.mask, *change.gateway};
  if (SameIp(wanted, now)) {
    return Result(change, Outcome::Unchanged, u"");
  }
  if (RestartWith(agent, wanted) == device::ApplyState::NotApplied) {
    return Result(change, Outcome::Refused,
                  u"The camera refused the new network settings. " + agent.LastRefusal());
  }
  CameraResult result = Result(change, Outcome::Restarted, u"");
  result.address = text::ToUtf8(wanted.address);
  result.restartWait = kRepairRestartWait;
  return result;
}

} // namespace qzr::camctl
