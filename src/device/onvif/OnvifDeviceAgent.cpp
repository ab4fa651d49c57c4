#include "device/onvif/OnvifDeviceAgent.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <ctime>

#include "device/onvif/Answers.h"
#include "device/onvif/WsSecurity.h"
#include "device/protocol/DeviceFacts.h"
#include "device/protocol/MacNotation.h"
#include "text/Ipv4.h"
#include "text/Utf.h"

namespace qzr::device::onvif {
namespace {

std::u16string U16(std::string_view text) {
  return text::FromUtf8(text);
}
std::string U8(std::u16string_view text) {
  return text::ToUtf8(text);
}

constexpr std::string_view kDevicePath = "/onvif/device_service";
constexpr std::string_view kAdministrator = "Administrator";

const std::u16string kNoAnswer = u"The camera did not answer.";
const std::u16string kNotLoggedIn = u"no administrator is logged in";

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

std::string HostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) {
    return {};
  }
  url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find_first_of(":/")));
}

std::string WithHost(std::string_view url, std::string_view host) {
  const size_t start = url.find("://") + 3;
  const size_t end = url.find_first_of(":/", start);
  return std::string(url.substr(0, start)) + std::string(host) +
         std::string(url.substr(std::min(end, url.size())));
}

std::optional<int> PrefixOfMask(std::string_view mask) {
  const auto bits = text::ParseDottedIpv4(mask);
  if (!bits || ((~*bits) & (~*bits + 1)) != 0) {
    return std::nullopt; // not contiguous
  }
  return std::popcount(*bits);
}

uint32_t MaskBits(int prefix) {
  return prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
}

std::string DottedText(uint32_t bits) {
  return asio::ip::address_v4(bits).to_string();
}

bool SameNetwork(std::string_view a, std::string_view b, int prefix) {
  const auto first = text::ParseDottedIpv4(a);
  const auto second = text::ParseDottedIpv4(b);
  return first && second && ((*first ^ *second) & MaskBits(prefix)) == 0;
}

// "0.0.0.0" and empty both mean no gateway.
std::string GatewayText(std::string_view gateway) {
  return gateway == "0.0.0.0" ? std::string() : std::string(gateway);
}

bool IsWirelessName(std::u16string_view name) {
  return name.starts_with(u"Wlan");
}

std::u16string WirelessRefusal(std::u16string_view name) {
  return u"ONVIF cannot set " + std::u16string(name) +
         u" on this camera: it reports no wireless interface.";
}

std::u16string NotCarried(std::u16string_view name) {
  return u"ONVIF cannot carry " + std::u16string(name) + u".";
}

std::optional<std::u16string> AddressProblem(std::string_view value) {
  if (!text::IsDottedIpv4(value)) {
    return u"not an IPv4 address";
  }
  return std::nullopt;
}

std::optional<std::u16string> MaskProblem(std::string_view value) {
  const auto prefix = PrefixOfMask(value);
  if (!prefix || *prefix < 1 || *prefix > 30) {
    return u"not a subnet mask";
  }
  return std::nullopt;
}

std::optional<std::u16string> GatewayProblem(std::string_view value) {
  if (!value.empty() && !text::IsDottedIpv4(value)) {
    return u"not an IPv4 address";
  }
  return std::nullopt;
}

std::optional<std::u16string> LengthProblem(std::string_view value, size_t limit) {
  const size_t length = U16(value).size();
  if (length == 0) {
    return u"it is empty";
  }
  if (length > limit) {
    return u"it has more than " + U16(std::to_string(limit)) + u" characters";
  }
  return std::nullopt;
}

void AddUser(pugi::xml_node operation, std::string_view id, std::string_view password) {
  pugi::xml_node user = Add(operation, "tds:User");
  Add(user, "tt:Username", id);
  Add(user, "tt:Password", password);
  Add(user, "tt:UserLevel", kAdministrator);
}

} // namespace

// One step of an apply: what it is called in a refusal, and its request.
struct OnvifDeviceAgent::Step {
  std::u16string what;
  BuildBody build;
  // Runs once the camera has taken the step; false stops the apply.
  std::function<bool(const SoapAnswer&)> taken;
};

OnvifDeviceAgent::OnvifDeviceAgent(std::vector<DiscoveryTarget> targets,
                                   std::shared_ptr<OnvifDirectory> directory, CertificatePins pins)
    : targets_(std::move(targets)),
      directory_(directory ? std::move(directory) : std::make_shared<OnvifDirectory>()),
      http_(std::move(pins)) {}

// The search that fills the directory is the searching agent's; this lists
// what it holds.
void OnvifDeviceAgent::Search() {
  listed_.clear();
  for (const auto& [address, camera] : *directory_) {
    listed_.push_back(camera);
  }
  index_ = 0;
}

int32_t OnvifDeviceAgent::DeviceCount() {
  return static_cast<int32_t>(listed_.size());
}

void OnvifDeviceAgent::DeviceIndex(int32_t index) {
  index_ = index;
}

std::u16string OnvifDeviceAgent::DeviceMac() {
  if (index_ < 0 || index_ >= DeviceCount() || !listed_[index_].mac) {
    return {};
  }
  return U16(protocol::AgentNotation(*listed_[index_].mac));
}

std::u16string OnvifDeviceAgent::DeviceIp() {
  return index_ >= 0 && index_ < DeviceCount() ? U16(listed_[index_].address.to_string())
                                               : std::u16string();
}

// An ONVIF answer to a probe carries neither: they are read after a login.
std::u16string OnvifDeviceAgent::DeviceSubnetMask() {
  return {};
}

std::u16string OnvifDeviceAgent::DeviceGateway() {
  return {};
}

std::u16string OnvifDeviceAgent::DeviceText() {
  return index_ >= 0 && index_ < DeviceCount() ? U16(listed_[index_].text) : std::u16string();
}

void OnvifDeviceAgent::TargetIp(std::u16string_view address) {
  const std::string next = U8(address);
  if (next != targetIp_) {
    EndSession(); // another camera: the session with this one ends
    movedTo_.reset();
    clockOffset_ = std::chrono::seconds(0);
  }
  targetIp_ = next;
}

std::u16string OnvifDeviceAgent::TargetMac() {
  return targetMac_ ? U16(protocol::AgentNotation(*targetMac_)) : std::u16string();
}

void OnvifDeviceAgent::TargetMac(std::u16string_view mac) {
  targetMac_ = protocol::ParseAgentNotation(U8(mac));
}

bool OnvifDeviceAgent::InsideSearchedNetworks(std::u16string_view address) {
  return Searches(U8(address));
}

bool OnvifDeviceAgent::Searches(std::string_view address) const {
  const auto parsed = text::ParseDottedIpv4(address);
  if (!parsed) {
    return false;
  }
  const asio::ip::address_v4 host(*parsed);
  return std::any_of(targets_.begin(), targets_.end(), [&](const DiscoveryTarget& target) {
    return target.network.hosts().find(host) != target.network.hosts().end() ||
           target.network.network() == host || target.network.broadcast() == host;
  });
}

const OnvifCamera* OnvifDeviceAgent::Camera() const {
  const auto parsed = text::ParseDottedIpv4(targetIp_);
  if (!parsed) {
    return nullptr;
  }
  const auto found = directory_->find(asio::ip::address_v4(*parsed));
  return found != directory_->end() ? &found->second : nullptr;
}

// The camera's endpoint reference: what its certificate is pinned for and its
// scheme remembered by.
std::string OnvifDeviceAgent::CameraKey() const {
  const OnvifCamera* camera = Camera();
  return camera != nullptr && !camera->endpointReference.empty() ? camera->endpointReference
                                                                 : targetIp_;
}

// The camera's https address when it offers one, else its http one; only
// addresses inside the searched networks.
std::string OnvifDeviceAgent::ServiceUrl() const {
  std::string url;
  const OnvifCamera* camera = Camera();
  for (const std::string& xaddr : camera != nullptr ? camera->xaddrs : std::vector<std::string>()) {
    if (!Searches(HostOf(xaddr))) {
      continue;
    }
    if (xaddr.starts_with("https://")) {
      url = xaddr;
      break;
    }
    if (xaddr.starts_with("http://") && url.empty()) {
      url = xaddr;
    }
  }
  if (url.empty()) {
    url = "http://" + targetIp_ + std::string(kDevicePath);
  }
  return movedTo_ ? WithHost(url, *movedTo_) : url;
}

bool OnvifDeviceAgent::PasswordsInClear() {
  return !ServiceUrl().starts_with("https://");
}

OnvifDeviceAgent::Reply OnvifDeviceAgent::Call(const BuildBody& build, bool authenticated) {
  Reply reply;
  const std::string url = ServiceUrl();
  if (!Searches(HostOf(url))) {
    reply.kind = Reply::Kind::Refused;
    reply.refusal = u"ONVIF cannot reach a camera outside this computer's networks (" +
                    U16(HostOf(url)) +
                    u"): give this computer an address in the camera's network, or a route to it.";
    return reply;
  }
  if (!url.starts_with("https://") && http_.pins().Find(CameraKey())) {
    // A camera pinned over HTTPS that now offers only HTTP: a downgrade is
    // refused as a changed certificate is.
    reply.kind = Reply::Kind::Refused;
    reply.refusal = u"The camera offered HTTPS when it was first seen and now offers only HTTP: "
                    u"it may not be the same camera, or someone may be in the way. Nothing was "
                    u"sent to it. If HTTPS was turned off on the camera or it was reset, remove "
                    u"its line (" +
                    U16(CameraKey()) + u") from " + U16(http_.pins().path()) + u".";
    return reply;
  }
  Envelope envelope;
  build(envelope.body());
  HttpRequest request{url, {}, std::nullopt, CameraKey()};
  if (authenticated && credentials_) {
    const auto scheme = schemes_.find(CameraKey());
    if (scheme != schemes_.end() && scheme->second == Scheme::Digest) {
      request.digest = DigestCredentials{credentials_->id, credentials_->password};
    } else if (scheme != schemes_.end() && scheme->second == Scheme::UsernameToken) {
      AddUsernameToken(envelope.header(), credentials_->id, credentials_->password,
                       SystemClock::now() + clockOffset_);
    }
  }
  request.body = envelope.Text();
  const HttpResult result = http_.Post(request);
  switch (result.failure) {
  case HttpResult::Failure::NoAnswer:
    reply.refusal = kNoAnswer;
    return reply;
  case HttpResult::Failure::CertificateChanged:
    reply.kind = Reply::Kind::Refused;
    reply.refusal = u"The camera's HTTPS certificate has changed since it was first seen: it may "
                    u"not be the same camera. Nothing was sent to it. If the camera was reset "
                    u"or its certificate replaced, remove its line (" +
                    U16(CameraKey()) + u") from " + U16(http_.pins().path()) + u".";
    return reply;
  case HttpResult::Failure::NotPinned:
    reply.kind = Reply::Kind::Refused;
    reply.refusal = u"The camera's HTTPS certificate could not be pinned in " +
                    U16(http_.pins().path()) + u": nothing was sent to it.";
    return reply;
  case HttpResult::Failure::None:
    break;
  }
  reply.digestChallenge =
      result.status == 401 && std::any_of(result.challenges.begin(), result.challenges.end(),
                                          [](const std::string& challenge) {
                                            return StartsWithIgnoringCase(challenge, "Digest");
                                          });
  reply.soap = SoapAnswer::Parse(result.body);
  const SoapFault* fault = reply.soap && reply.soap->fault() ? &*reply.soap->fault() : nullptr;
  if (result.status == 401 || (fault != nullptr && fault->Has("NotAuthorized"))) {
    reply.kind = Reply::Kind::NotAuthorized;
    reply.refusal = u"The camera refused the administrator ID or password.";
  } else if (fault != nullptr) {
    reply.kind = Reply::Kind::Fault;
    reply.refusal =
        U16(fault->reason.empty() ? fault->subcodes.empty() ? fault->code : fault->subcodes.back()
                                  : fault->reason);
  } else if (result.status == 200 && reply.soap && reply.soap->payload()) {
    reply.kind = Reply::Kind::Answer;
  } else {
    reply.refusal = u"The camera's answer was not understood (HTTP status " +
                    U16(std::to_string(result.status)) + u").";
  }
  return reply;
}

template <typename T>
T OnvifDeviceAgent::Fail(CallOutcome outcome, std::u16string refusal, T result) {
  lastOutcome_ = outcome;
  lastRefusal_ = std::move(refusal);
  return result;
}

// A refused write discards the attempt, as a camera that stages does.
bool OnvifDeviceAgent::Refuse(std::u16string refusal) {
  staged_ = {};
  return Fail(CallOutcome::Refused, std::move(refusal), false);
}

void OnvifDeviceAgent::Answered() {
  lastOutcome_ = CallOutcome::Answered;
  lastRefusal_.clear();
}

void OnvifDeviceAgent::EndSession() {
  credentials_.reset();
  staged_ = {};
}

bool OnvifDeviceAgent::FactoryNew() const {
  const auto scheme = schemes_.find(CameraKey());
  return scheme != schemes_.end() && scheme->second == Scheme::NoUserYet;
}

// Learns the camera's clock; a camera that answers at all is connected.
int32_t OnvifDeviceAgent::Connect() {
  if (!Searches(targetIp_)) {
    return Fail(CallOutcome::NoAnswer,
                u"ONVIF cannot reach a camera outside this computer's networks.", kConnectFailed);
  }
  const Reply reply =
      Call([](pugi::xml_node body) { Add(body, "tds:GetSystemDateAndTime"); }, false);
  if (reply.kind == Reply::Kind::NoAnswer || reply.kind == Reply::Kind::Refused) {
    clockOffset_ = std::chrono::seconds(0);
    return Fail(reply.kind == Reply::Kind::Refused ? CallOutcome::Refused : CallOutcome::NoAnswer,
                reply.refusal, kConnectFailed);
  }
  const auto cameraTime =
      reply.kind == Reply::Kind::Answer ? CameraTime(reply.soap->payload()) : std::nullopt;
  clockOffset_ =
      cameraTime
          ? std::chrono::duration_cast<std::chrono::seconds>(*cameraTime - SystemClock::now())
          : std::chrono::seconds(0);
  Answered();
  return kConnected;
}

// Asks for the users without credentials: a camera with no user yet lists
// none, one that wants a login refuses, with a Digest challenge when that is
// its scheme.
std::optional<OnvifDeviceAgent::Scheme> OnvifDeviceAgent::LearnScheme() {
  const Reply reply = Call([](pugi::xml_node body) { Add(body, "tds:GetUsers"); }, false);
  std::optional<Scheme> scheme;
  switch (reply.kind) {
  case Reply::Kind::Answer:
    scheme = Usernames(reply.soap->payload()).empty() ? Scheme::NoUserYet : Scheme::UsernameToken;
    break;
  case Reply::Kind::NotAuthorized:
  case Reply::Kind::Fault:
    scheme = reply.digestChallenge ? Scheme::Digest : Scheme::UsernameToken;
    break;
  default:
    return Fail(reply.kind == Reply::Kind::Refused ? CallOutcome::Refused : CallOutcome::NoAnswer,
                reply.refusal, std::optional<Scheme>());
  }
  schemes_[CameraKey()] = *scheme;
  Answered();
  return scheme;
}

int32_t OnvifDeviceAgent::LoginState() {
  return LearnScheme() ? kAdministratorLoginExpected : kLoginStateUnknown;
}

int32_t OnvifDeviceAgent::Login(std::u16string_view id, std::u16string_view password) {
  EndSession(); // a new login discards what was staged
  // A camera that had no user may have been given one since.
  if ((!schemes_.contains(CameraKey()) || FactoryNew()) && !LearnScheme()) {
    return kLoginStateUnknown;
  }
  credentials_ = Credentials{U8(id), U8(password)};
  if (FactoryNew()) {
    Answered();
    return kLoginAccepted; // nothing to prove: the camera has no user yet
  }
  Reply reply = Call([](pugi::xml_node body) { Add(body, "tds:GetUsers"); }, true);
  if (reply.kind == Reply::Kind::Fault) {
    // Some cameras keep the user list from all but a few: any answer to an
    // authenticated call proves the account.
    reply = Call([](pugi::xml_node body) { Add(body, "tds:GetDeviceInformation"); }, true);
  }
  switch (reply.kind) {
  case Reply::Kind::Answer:
    Answered();
    return kLoginAccepted;
  case Reply::Kind::NotAuthorized:
  case Reply::Kind::Fault:
    credentials_.reset();
    return Fail(CallOutcome::Refused, reply.refusal, kLoginRejected);
  case Reply::Kind::Refused:
    credentials_.reset();
    return Fail(CallOutcome::Refused, reply.refusal, kLoginStateUnknown);
  case Reply::Kind::NoAnswer:
    break;
  }
  credentials_.reset();
  return Fail(CallOutcome::NoAnswer, reply.refusal, kLoginStateUnknown);
}

std::optional<OnvifDeviceAgent::NetworkConfig> OnvifDeviceAgent::ReadNetwork() {
  const Reply interfaces =
      Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkInterfaces"); }, true);
  const Reply gateway =
      interfaces.kind == Reply::Kind::Answer
          ? Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkDefaultGateway"); }, true)
          : Reply{};
  for (const Reply* reply : {&interfaces, &gateway}) {
    switch (reply->kind) {
    case Reply::Kind::Answer:
      continue;
    case Reply::Kind::NotAuthorized:
      return Fail(CallOutcome::NotLoggedIn, reply->refusal, std::optional<NetworkConfig>());
    case Reply::Kind::Fault:
    case Reply::Kind::Refused:
      return Fail(CallOutcome::Refused, reply->refusal, std::optional<NetworkConfig>());
    case Reply::Kind::NoAnswer:
      return Fail(CallOutcome::NoAnswer, reply->refusal, std::optional<NetworkConfig>());
    }
  }
  const auto interface = FirstIpv4Interface(interfaces.soap->payload());
  if (!interface) {
    return Fail(CallOutcome::Refused, u"The camera reports no IPv4 interface.",
                std::optional<NetworkConfig>());
  }
  const NetworkConfig config{interface->token, interface->address, interface->prefix,
                             DefaultGateway(gateway.soap->payload())};
  Answered();
  return config;
}

// The administrator the login proved, as the camera lists it.
std::optional<std::string> OnvifDeviceAgent::AdministratorId() {
  // The login proves the ID; a camera with no user yet takes any.
  if (!credentials_) {
    return Fail(CallOutcome::NotLoggedIn,
                u"ONVIF gives the administrator ID only after a login: " + kNotLoggedIn + u".",
                std::optional<std::string>());
  }
  if (FactoryNew()) {
    Answered();
    return std::string(); // no user yet
  }
  const Reply reply = Call([](pugi::xml_node body) { Add(body, "tds:GetUsers"); }, true);
  if (reply.kind != Reply::Kind::Answer) {
    return Fail(reply.kind == Reply::Kind::NoAnswer ? CallOutcome::NoAnswer : CallOutcome::Refused,
                reply.refusal, std::optional<std::string>());
  }
  // The account the login proved, as long as the camera still takes it.
  Answered();
  return credentials_->id;
}

int32_t OnvifDeviceAgent::GetIntParam(std::u16string_view name) {
  if (name != u"DeviceType") {
    return Fail(CallOutcome::Refused, NotCarried(name), 0);
  }
  // Wired unless the camera reports a wireless interface; a camera that
  // shows its interfaces only after a login is taken as wired until then.
  const Reply reply =
      Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkInterfaces"); }, true);
  switch (reply.kind) {
  case Reply::Kind::Answer:
    Answered();
    return ReportsWirelessInterface(reply.soap->payload()) ? protocol::kWirelessModelMask : 0;
  case Reply::Kind::NotAuthorized:
  case Reply::Kind::Fault:
    Answered();
    return 0;
  case Reply::Kind::Refused:
    return Fail(CallOutcome::Refused, reply.refusal, 0);
  case Reply::Kind::NoAnswer:
    break;
  }
  return Fail(CallOutcome::NoAnswer, reply.refusal, 0);
}

std::u16string OnvifDeviceAgent::GetStrParam(std::u16string_view name) {
  if (name == u"SysAdminID") {
    return U16(AdministratorId().value_or(""));
  }
  if (name != u"SysIPAddress" && name != u"SysSubnetMask" && name != u"SysDefaultGateway") {
    return Fail(CallOutcome::Refused, NotCarried(name), std::u16string());
  }
  const auto config = ReadNetwork();
  if (!config) {
    return {};
  }
  if (name == u"SysIPAddress") {
    return U16(config->address);
  }
  if (name == u"SysSubnetMask") {
    return U16(DottedText(MaskBits(config->prefix)));
  }
  return U16(config->gateway.empty() ? "0.0.0.0" : config->gateway);
}

bool OnvifDeviceAgent::Staging(std::u16string_view name) {
  if (!credentials_) {
    return Fail(CallOutcome::NotLoggedIn,
                u"The camera refused " + std::u16string(name) + u": " + kNotLoggedIn + u".", false);
  }
  return true;
}

bool OnvifDeviceAgent::Stage(std::u16string_view name, std::optional<std::string>& slot,
                             std::string value, std::optional<std::u16string> problem) {
  if (!Staging(name)) {
    return false;
  }
  if (problem) {
    return Refuse(u"The camera refused " + std::u16string(name) + u": " + *problem + u".");
  }
  slot = std::move(value);
  Answered();
  return true;
}

bool OnvifDeviceAgent::SetParam(std::u16string_view name, int16_t value) {
  if (name == u"SysIPAssignment") {
    if (!Staging(name)) {
      return false;
    }
    if (value != 1) {
      return Refuse(u"The camera refused SysIPAssignment: only a fixed address can be set "
                    u"through ONVIF here.");
    }
    Answered(); // the address written with it is a fixed one
    return true;
  }
  return Refuse(IsWirelessName(name) ? WirelessRefusal(name) : NotCarried(name));
}

bool OnvifDeviceAgent::SetParam(std::u16string_view name, std::u16string_view value) {
  const std::string text = U8(value);
  if (name == u"SysAdminID") {
    std::optional<std::u16string> problem = LengthProblem(text, protocol::kAdminIdLimit);
    if (!problem && credentials_ && !FactoryNew() && text != credentials_->id) {
      problem =
          u"the administrator of an ONVIF camera keeps its name (" + U16(credentials_->id) + u")";
    }
    return Stage(name, staged_.id, text, problem);
  }
  if (name == u"SysAdminPassword") {
    return Stage(name, staged_.password, text, LengthProblem(text, protocol::kAdminPasswordLimit));
  }
  if (name == u"SysIPAddress") {
    return Stage(name, staged_.address, text, AddressProblem(text));
  }
  if (name == u"SysSubnetMask") {
    return Stage(name, staged_.mask, text, MaskProblem(text));
  }
  if (name == u"SysDefaultGateway") {
    return Stage(name, staged_.gateway, GatewayText(text), GatewayProblem(GatewayText(text)));
  }
  return Refuse(IsWirelessName(name) ? WirelessRefusal(name) : NotCarried(name));
}

bool OnvifDeviceAgent::SetNetwork(std::u16string_view address, std::u16string_view mask,
                                  std::u16string_view gateway) {
  return SetParam(u"SysIPAddress", address) && SetParam(u"SysSubnetMask", mask) &&
         SetParam(u"SysDefaultGateway", gateway);
}

// Takes the steps in turn; the first the camera does not take stops the
// apply, and what is then true is told.
bool OnvifDeviceAgent::RunSteps(const std::vector<Step>& steps) {
  bool changed = false;
  for (const Step& step : steps) {
    const Reply reply = Call(step.build, true);
    if (reply.kind != Reply::Kind::Answer) {
      return FailStep(step, reply, changed);
    }
    changed = true;
    if (step.taken && !step.taken(*reply.soap)) {
      lastRestart_ = ApplyState::Unknown;
      return false;
    }
  }
  return true;
}

bool OnvifDeviceAgent::FailStep(const Step& step, const Reply& reply, bool changed) {
  const std::u16string reason = reply.refusal;
  // A lost answer may hide a step the camera took.
  if (!changed && reply.kind != Reply::Kind::NoAnswer) {
    lastRestart_ = ApplyState::NotApplied;
    const CallOutcome outcome = reply.kind == Reply::Kind::NotAuthorized ? CallOutcome::NotLoggedIn
                                : reply.kind == Reply::Kind::NoAnswer    ? CallOutcome::NoAnswer
                                                                         : CallOutcome::Refused;
    return Fail(outcome, u"The camera refused " + step.what + u": " + reason, false);
  }
  // Part of the settings may be in effect: what the camera now holds is not
  // known for sure, so the apply's state is unknown.
  lastRestart_ = ApplyState::Unknown;
  return Fail(CallOutcome::NoAnswer,
              std::u16string(changed ? u"The camera took part of the new settings, then "
                                     : u"The camera ") +
                  std::u16string(reply.kind == Reply::Kind::NoAnswer ? u"did not answer for "
                                                                     : u"refused ") +
                  step.what + u": " + reason +
                  u" Search again and check the camera before anything else.",
              false);
}

bool OnvifDeviceAgent::Restart(int32_t apply, int32_t /*reserved*/) {
  if (!Staging(u"the restart")) {
    return false;
  }
  lastRestart_ = ApplyState::NotApplied;
  const auto now = ReadNetwork();
  if (!now) {
    if (lastOutcome_ == CallOutcome::NoAnswer) {
      // Nothing was changed: that much is sure.
      lastOutcome_ = CallOutcome::Refused;
      lastRefusal_ = u"The camera did not answer; nothing was changed.";
    }
    return false;
  }
  const Staged staged = apply == 1 ? staged_ : Staged{};
  const std::string address = staged.address.value_or(now->address);
  const int prefix = staged.mask ? *PrefixOfMask(*staged.mask) : now->prefix;
  const std::string gateway = staged.gateway.value_or(now->gateway);
  const bool addressChanges = address != now->address || prefix != now->prefix;
  const bool gatewayChanges = gateway != now->gateway;
  // A gateway on the current network is set first, while the camera is
  // surely reachable; one on the new network only after the address.
  const bool gatewayFirst = gateway.empty() || SameNetwork(gateway, now->address, now->prefix);

  std::vector<Step> steps;
  const Step gatewayStep{u"the new default gateway",
                         [gateway](pugi::xml_node body) {
                           pugi::xml_node operation = Add(body, "tds:SetNetworkDefaultGateway");
                           if (!gateway.empty()) {
                             Add(operation, "tds:IPv4Address", gateway);
                           }
                         },
                         {}};
  if (gatewayChanges && gatewayFirst) {
    steps.push_back(gatewayStep);
  }
  if (addressChanges) {
    const std::string token = now->token;
    steps.push_back({u"the new IP address",
                     [token, address, prefix](pugi::xml_node body) {
                       pugi::xml_node operation = Add(body, "tds:SetNetworkInterfaces");
                       Add(operation, "tds:InterfaceToken", token);
                       pugi::xml_node interface = Add(operation, "tds:NetworkInterface");
                       Add(interface, "tt:Enabled", "true");
                       pugi::xml_node ipv4 = Add(interface, "tt:IPv4");
                       Add(ipv4, "tt:Enabled", "true");
                       pugi::xml_node manual = Add(ipv4, "tt:Manual");
                       Add(manual, "tt:Address", address);
                       Add(manual, "tt:PrefixLength", std::to_string(prefix));
                       Add(ipv4, "tt:DHCP", "false");
                     },
                     // A camera that takes the address at once is reached there from now.
                     [this, address](const SoapAnswer& answer) {
                       if (RebootNeeded(answer.payload())) {
                         return true;
                       }
                       if (!Searches(address)) {
                         return Fail(
                             CallOutcome::NoAnswer,
                             u"The camera took its new address " + U16(address) +
                                 u" at once; it is outside this computer's networks, so the rest "
                                 u"of the settings could not be written. Search again.",
                             false);
                       }
                       movedTo_ = address;
                       return true;
                     }});
  }
  if (gatewayChanges && !gatewayFirst) {
    steps.push_back(gatewayStep);
  }
  // A camera with no user yet gets its first administrator in any case: the
  // account typed at the login unless a new one is written.
  const bool create = FactoryNew();
  const std::string id = staged.id.value_or(credentials_->id);
  const std::string password = staged.password.value_or(credentials_->password);
  if (create && (LengthProblem(id, protocol::kAdminIdLimit) ||
                 LengthProblem(password, protocol::kAdminPasswordLimit))) {
    return Fail(CallOutcome::Refused,
                u"The camera has no user yet: its first administrator needs an ID of 1 to 12 "
                u"and a password of 1 to 8 characters. Nothing was changed.",
                false);
  }
  if (staged.password || create) {
    steps.push_back({create ? u"the first administrator account" : u"the new password",
                     [create, id, password](pugi::xml_node body) {
                       AddUser(Add(body, create ? "tds:CreateUsers" : "tds:SetUser"), id, password);
                     },
                     // From now on the new account is the one that is proved.
                     [this, create, id, password](const SoapAnswer&) {
                       credentials_ = Credentials{id, password};
                       if (create) {
                         schemes_.erase(CameraKey());
                         if (!LearnScheme()) {
                           return Fail(CallOutcome::NoAnswer,
                                       u"The camera took its first administrator, then did not "
                                       u"answer. Search again.",
                                       false);
                         }
                       }
                       return true;
                     }});
  }
  steps.push_back({u"the restart", [](pugi::xml_node body) { Add(body, "tds:SystemReboot"); }, {}});
  if (!RunSteps(steps)) {
    return false;
  }
  lastRestart_ = ApplyState::Applied;
  EndSession(); // the camera restarts: the next road logs in anew
  Answered();
  return true;
}

} // namespace qzr::device::onvif
