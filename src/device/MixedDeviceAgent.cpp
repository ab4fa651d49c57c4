/*
 * Presents QZR and ONVIF cameras as one device agent. SearchTelling runs the WS-Discovery search
 * on a second thread while the QZR agent searches on the calling one. MergeSearches then builds
 * the merged list and refills the shared directory of ONVIF-only cameras. Selection calls
 * (DeviceIndex, then the Device getters) read that list. Target setters go to both agents, and
 * each configuration call is routed by Configuring, which consults the directory using the last
 * target address or MAC.
 */
#include "device/MixedDeviceAgent.h"

#include <algorithm>
#include <charconv>
#include <future>

#include "device/onvif/OnvifDeviceAgent.h"
#include "device/onvif/WsDiscovery.h"
#include "device/protocol/MacNotation.h"
#include "text/Ipv4.h"
#include "text/Utf.h"

namespace qzr::device {
namespace {

std::u16string U16(std::string_view text) {
  return text::FromUtf8(text);
}

// An all-zero MAC stands for one not yet known: Listed gives it to ONVIF cameras without a MAC,
// and DeviceMac shows it as blank.
constexpr protocol::Mac kUnknownMac{};

bool SameCamera(const FoundCamera& qzr, const onvif::OnvifCamera& onvif) {
  // Address alone matches; a MAC match counts only when the ONVIF answer carried a MAC.
  return qzr.address == onvif.address || (onvif.mac && *onvif.mac == qzr.mac);
}

FoundCamera Listed(const onvif::OnvifCamera& camera) {
  // Mask and gateway stay default-constructed; Told shows them blank.
  FoundCamera listed;
  listed.mac = camera.mac.value_or(kUnknownMac);
  listed.address = camera.address;
  listed.text = camera.text;
  listed.interfaceIndex = camera.interfaceIndex;
  listed.protocol = DeviceProtocol::Onvif;
  listed.endpointReference = camera.endpointReference;
  return listed;
}

// Blank for what an ONVIF camera's answer did not tell.
std::u16string Told(const FoundCamera* camera, const asio::ip::address_v4 FoundCamera::*field) {
  if (camera == nullptr || camera->protocol == DeviceProtocol::Onvif) {
    return {};
  }
  return U16((camera->*field).to_string());
}

// How long an ONVIF camera's device service is given to take a connection.
constexpr std::chrono::milliseconds kConnectWait{250};

// The port of a device service address (http://host[:port]/...).
std::optional<uint16_t> ServicePort(std::string_view xaddr) {
  const size_t scheme = xaddr.find("://");
  if (scheme == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view rest = xaddr.substr(scheme + 3);
  const std::string_view hostAndPort = rest.substr(0, rest.find('/'));
  const size_t colon = hostAndPort.rfind(':');
  if (colon == std::string_view::npos) {
    return xaddr.substr(0, scheme) == "https" ? 443 : 80;
  }
  unsigned port = 0;
  const std::string_view digits = hostAndPort.substr(colon + 1);
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (status != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(port);
}

// Whether one of the camera's device service ports at its listed address
// takes a connection in time.
bool DeviceServiceAnswers(const onvif::OnvifCamera& camera) {
  // Every port is tried at once on a private io_context, each against the listed address rather
  // than the host in the service address. The sockets live in the vector until return, so their
  // connects stay pending.
  asio::io_context io;
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
  bool answered = false;
  for (const std::string& xaddr : camera.xaddrs) {
    if (const auto port = ServicePort(xaddr)) {
      auto& socket = sockets.emplace_back(std::make_unique<asio::ip::tcp::socket>(io));
      socket->async_connect({camera.address, *port},
                            [&](const asio::error_code& error) { answered = answered || !error; });
    }
  }
  const auto deadline = Clock::now() + kConnectWait;
  // Handlers run until one connect succeeds or the deadline passes. A refused connect only
  // finishes that socket. With no parsable port nothing is pending, so run_one_until returns 0 at
  // once and the result is false.
  while (!answered && Clock::now() < deadline && io.run_one_until(deadline) > 0) {
  }
  return answered;
}

} // namespace

std::vector<FoundCamera> MergeSearches(const std::vector<FoundCamera>& qzr,
                                       const std::vector<onvif::OnvifCamera>& onvif,
                                       onvif::OnvifDirectory& onvifOnly) {
  std::vector<const onvif::OnvifCamera*> others;
  for (const onvif::OnvifCamera& camera : onvif) {
    if (std::none_of(qzr.begin(), qzr.end(),
                     [&](const FoundCamera& known) { return SameCamera(known, camera); })) {
      others.push_back(&camera);
    }
  }
  // Sorting by endpoint reference first makes two ONVIF cameras at one address keep the same
  // order, and the same directory entry, whatever order their answers arrived in.
  std::sort(others.begin(), others.end(), [](const auto* a, const auto* b) {
    return a->endpointReference < b->endpointReference;
  });
  std::vector<FoundCamera> merged = qzr;
  // The shared directory is rebuilt on every search, so a camera that stopped answering no longer
  // routes calls to the ONVIF agent.
  onvifOnly.clear();
  for (const onvif::OnvifCamera* camera : others) {
    // Two at one address: the first keeps the directory's entry.
    onvifOnly.emplace(camera->address, *camera);
    merged.push_back(Listed(*camera));
  }
  std::stable_sort(merged.begin(), merged.end(), [](const FoundCamera& a, const FoundCamera& b) {
    return a.address.to_uint() != b.address.to_uint() ? a.address.to_uint() < b.address.to_uint()
                                                      : a.mac < b.mac;
  });
  return merged;
}

std::optional<AgentSetting> AgentSettingFromEnvironment(std::string& error) {
  auto targets = DiscoveryTargets(error);
  if (!targets) {
    return std::nullopt;
  }
  // Failure here is read from error alone, so error must come in empty; the success paths of
  // DiscoveryTargets leave it untouched.
  const auto unicastTo = onvif::OnvifDiscoverySetting(error);
  if (!error.empty()) {
    return std::nullopt;
  }
  AgentSetting setting;
  // The ONVIF routes are derived before targets is moved out below.
  setting.onvifRoutes = onvif::WsDiscoveryRoutes(*targets, unicastTo);
  setting.targets = std::move(*targets);
  return setting;
}

MixedDeviceAgent::MixedDeviceAgent(const AgentSetting& setting,
                                   std::unique_ptr<DeviceAgent> onvifAgent)
    : qzr_(setting.targets, setting.heardOn), onvif_(std::move(onvifAgent)),
      onvifRoutes_(setting.onvifRoutes), directory_(setting.directory) {
  // The WS-Discovery search waits this long for its answers anyway.
  qzr_.ListenAtLeast(onvif::WsDiscoveryTiming::kAnswerDelay);
}

MixedDeviceAgent::MixedDeviceAgent(const AgentSetting& setting)
    : MixedDeviceAgent(
          setting, std::make_unique<onvif::OnvifDeviceAgent>(setting.targets, setting.directory)) {}

MixedDeviceAgent::~MixedDeviceAgent() = default;

void MixedDeviceAgent::Search() {
  // The qualified call skips virtual dispatch, so an override of SearchTelling in a subclass is
  // not run from here.
  MixedDeviceAgent::SearchTelling({});
}

void MixedDeviceAgent::SearchTelling(const HearCamera& heard) {
  // onvifIo_ is used only by that thread during the search. get() waits for it and rethrows
  // anything it threw, so found_ changes only once both searches have ended.
  auto onvif =
      std::async(std::launch::async, [this] { return onvif::WsSearch(onvifIo_, onvifRoutes_); });
  qzr_.SearchTelling(heard);
  found_ = MergeSearches(qzr_.found(), onvif.get(), *directory_);
  index_ = 0;
}

std::optional<std::u16string> MixedDeviceAgent::CameraAt(std::u16string_view address) {
  // Text that is not a dotted IPv4 address yields nothing, without asking the QZR agent.
  const auto asked = text::ParseDottedIpv4(text::ToUtf8(address));
  if (!asked) {
    return std::nullopt;
  }
  const auto listed = directory_->find(asio::ip::address_v4(*asked));
  // A listed ONVIF-only camera is reported only if its device service accepts a connection within
  // 250 ms. Otherwise, and for unlisted addresses, the QZR agent answers. A listed camera without
  // a known MAC yields an empty string rather than nothing.
  if (listed != directory_->end() && DeviceServiceAnswers(listed->second)) {
    const auto& mac = listed->second.mac;
    return mac ? U16(protocol::AgentNotation(*mac)) : std::u16string();
  }
  return qzr_.CameraAt(address);
}

int32_t MixedDeviceAgent::DeviceCount() {
  return static_cast<int32_t>(found_.size());
}

void MixedDeviceAgent::DeviceIndex(int32_t index) {
  index_ = index;
}

const FoundCamera* MixedDeviceAgent::Selected() const {
  // Any index outside the list, such as -1 or DeviceCount(), selects nothing, and the Device
  // getters then return blanks.
  if (index_ < 0 || static_cast<size_t>(index_) >= found_.size()) {
    return nullptr;
  }
  return &found_[static_cast<size_t>(index_)];
}

std::u16string MixedDeviceAgent::DeviceMac() {
  const FoundCamera* camera = Selected();
  return camera != nullptr && camera->mac != kUnknownMac ? U16(protocol::AgentNotation(camera->mac))
                                                         : std::u16string();
}

std::u16string MixedDeviceAgent::DeviceIp() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->address.to_string()) : std::u16string();
}

std::u16string MixedDeviceAgent::DeviceSubnetMask() {
  return Told(Selected(), &FoundCamera::mask);
}

std::u16string MixedDeviceAgent::DeviceGateway() {
  return Told(Selected(), &FoundCamera::gateway);
}

std::u16string MixedDeviceAgent::DeviceText() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->text) : std::u16string();
}

void MixedDeviceAgent::ModeFlag(int32_t flag) {
  for (DeviceAgent* agent : Both()) {
    agent->ModeFlag(flag);
  }
}

DeviceProtocol MixedDeviceAgent::DeviceKind() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? camera->protocol : DeviceProtocol::Qzr;
}

// The target's address names an ONVIF-only camera, or (with no address
// given) its MAC does.
DeviceAgent& MixedDeviceAgent::Configuring() {
  // A target address that parses decides alone: listed means ONVIF and anything else QZR, whatever
  // the MAC says. The MAC is consulted only when the address is blank or malformed, and an entry
  // with no known MAC never matches.
  if (const auto address = text::ParseDottedIpv4(text::ToUtf8(targetIp_))) {
    return directory_->count(asio::ip::address_v4(*address)) != 0 ? *onvif_
                                                                  : static_cast<DeviceAgent&>(qzr_);
  }
  const auto mac = protocol::ParseAgentNotation(text::ToUtf8(targetMac_));
  const bool onvif = mac && std::any_of(directory_->begin(), directory_->end(),
                                        [&](const auto& e) { return e.second.mac == mac; });
  return onvif ? *onvif_ : static_cast<DeviceAgent&>(qzr_);
}

void MixedDeviceAgent::TargetIp(std::u16string_view address) {
  // Kept for Configuring and also sent to both agents, so whichever one a later call picks already
  // holds the target.
  targetIp_ = address;
  for (DeviceAgent* agent : Both()) {
    agent->TargetIp(address);
  }
}

std::u16string MixedDeviceAgent::TargetMac() {
  return Configuring().TargetMac();
}

void MixedDeviceAgent::TargetMac(std::u16string_view mac) {
  targetMac_ = mac;
  for (DeviceAgent* agent : Both()) {
    agent->TargetMac(mac);
  }
}

void MixedDeviceAgent::TargetPort(int32_t port) {
  for (DeviceAgent* agent : Both()) {
    agent->TargetPort(port);
  }
}

int32_t MixedDeviceAgent::Connect() {
  // Every configuration call chooses its agent anew from the current target, so changing the
  // target between Login and later calls can send them to the other agent.
  return Configuring().Connect();
}

int32_t MixedDeviceAgent::LoginState() {
  return Configuring().LoginState();
}

int32_t MixedDeviceAgent::Login(std::u16string_view id, std::u16string_view password) {
  return Configuring().Login(id, password);
}

int32_t MixedDeviceAgent::GetIntParam(std::u16string_view name) {
  return Configuring().GetIntParam(name);
}

std::u16string MixedDeviceAgent::GetStrParam(std::u16string_view name) {
  return Configuring().GetStrParam(name);
}

bool MixedDeviceAgent::SetParam(std::u16string_view name, int16_t value) {
  return Configuring().SetParam(name, value);
}

bool MixedDeviceAgent::SetParam(std::u16string_view name, std::u16string_view value) {
  return Configuring().SetParam(name, value);
}

bool MixedDeviceAgent::SetNetwork(std::u16string_view address, std::u16string_view mask,
                                  std::u16string_view gateway) {
  return Configuring().SetNetwork(address, mask, gateway);
}

bool MixedDeviceAgent::Restart(int32_t apply, int32_t reserved) {
  return Configuring().Restart(apply, reserved);
}

ApplyState MixedDeviceAgent::ConfirmLastRestart() {
  return Configuring().ConfirmLastRestart();
}

bool MixedDeviceAgent::PartlyApplied() {
  return Configuring().PartlyApplied();
}

std::u16string MixedDeviceAgent::LastRefusal() {
  return Configuring().LastRefusal();
}

CallOutcome MixedDeviceAgent::LastOutcome() {
  return Configuring().LastOutcome();
}

bool MixedDeviceAgent::PasswordsInClear() {
  return Configuring().PasswordsInClear();
}

bool MixedDeviceAgent::WritesLoginPassword() {
  return Configuring().WritesLoginPassword();
}

void MixedDeviceAgent::AllowPasswordsInClear(bool allowed) {
  for (DeviceAgent* agent : Both()) {
    agent->AllowPasswordsInClear(allowed);
  }
}

bool MixedDeviceAgent::InsideSearchedNetworks(std::u16string_view address) {
  // Only the QZR agent is asked; it was built from the same targets, whose networks are the
  // searched ones.
  return qzr_.InsideSearchedNetworks(address);
}

} // namespace qzr::device
