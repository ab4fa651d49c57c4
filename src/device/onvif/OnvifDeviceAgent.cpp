#include "device/onvif/OnvifDeviceAgent.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <ctime>
#include <thread>

#include "device/onvif/Answers.h"
#include "device/onvif/Digest.h"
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
// How long a camera that moved at once may take to answer at its new address.
constexpr std::chrono::seconds kMoveWait{20};
constexpr std::chrono::milliseconds kMovePoll{200};
// A camera that reboots leaves its address soon after its answer; one that
// still answers this long after it (or after the time it announced, if
// longer, up to the limit) did not reboot.
constexpr std::chrono::seconds kLeaveWait{10};
// A rebooting camera may be away for only a few hundred milliseconds:
// looking this often keeps its absence from falling between two looks.
constexpr std::chrono::milliseconds kLeavePoll{50};
constexpr std::chrono::seconds kRebootWaitLimit{120};

// Why a camera refuses the right password, told with every refused login.
const std::u16string kLoginRefusalAdvice =
    u" If the password is right, enable ONVIF on the camera's web page and create an ONVIF user "
    u"of the Administrator level there, then log in as that user (many cameras keep ONVIF users "
    u"apart from the web login); a camera that locks out after failed logins takes none for a "
    u"few minutes.";
// A camera not yet activated refuses every login until it is.
const std::u16string kActivationAdvice =
    u" The camera is not activated: it must be activated on its web page first, where its "
    u"administrator password is set; then log in with that password.";
// A write refused although the login was accepted.
const std::u16string kAdministratorLevelAdvice =
    u" The login was accepted, so this account may be an ONVIF user below the Administrator "
    u"level: create an ONVIF user of the Administrator level on the camera's web page and log "
    u"in as that user.";
// A new password some cameras take only after a moment: how long to wait
// before proving it, and before the one more try.
constexpr std::chrono::milliseconds kPasswordSettle{1000};
constexpr std::chrono::milliseconds kPasswordSettleAgain{2000};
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

// The camera's own words for a fault: its reason, else its most precise code.
std::u16string FaultText(const SoapFault& fault) {
  return U16(fault.reason.empty() ? fault.subcodes.empty() ? fault.code : fault.subcodes.back()
                                  : fault.reason);
}

bool SaysAnyOf(std::string_view text, std::initializer_list<std::string_view> words) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

bool SaysUnauthorized(std::string_view text) {
  return SaysAnyOf(text, {"unauthori", "not authori", "authenticat", "permission"});
}

bool SaysNotActivated(std::u16string_view text) {
  return SaysAnyOf(U8(text), {"not activated", "inactive", "not yet activated"});
}

// Cameras tell a failed login in many ways: a 401 (often with an HTML page),
// a 403, the NotAuthorized subcode, a fault whose text says so whatever its
// status, or a bare 400 to a request that carried credentials.
bool IsLoginRefusal(long status, const SoapFault* fault, bool bareAnswerToCredentials) {
  if (status == 401 || status == 403) {
    return true;
  }
  if (fault != nullptr) {
    return fault->Has("NotAuthorized") || SaysUnauthorized(fault->reason);
  }
  return status == 400 && bareAnswerToCredentials;
}

// An answer that says the request's shape was not taken: empty or no SOAP
// (but no login refusal, which another shape would only repeat), an
// unsupported media type, or a SOAP version mismatch.
bool WrongShape(const HttpResult& result) {
  if (result.failure != HttpResult::Failure::None || result.status == 401 || result.status == 403) {
    return false;
  }
  if (result.status == 415) {
    return true;
  }
  const auto answer = SoapAnswer::Parse(result.body);
  return !answer || !answer->payload() ||
         (answer->fault() && answer->fault()->code == "VersionMismatch");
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
  // Runs when the answer was lost: whether the step was taken all the same.
  std::function<bool()> lost;
  // In effect once taken, without a reboot.
  bool atOnce = false;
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

// The camera's endpoint reference: what its scheme is remembered by for the
// session.
std::string OnvifDeviceAgent::CameraKey() const {
  const OnvifCamera* camera = Camera();
  return camera != nullptr && !camera->endpointReference.empty() ? camera->endpointReference
                                                                 : targetIp_;
}

// Who the camera is, as far as this computer can tell: its endpoint
// reference, its MAC and its address (and where it is now, after a move).
// What it offered is kept under each, so that renaming one is seen.
CertificatePins::Names OnvifDeviceAgent::CameraNames() const {
  CertificatePins::Names names;
  const OnvifCamera* camera = Camera();
  if (camera != nullptr && !camera->endpointReference.empty()) {
    names.push_back(camera->endpointReference);
  }
  if (const auto mac = camera != nullptr && camera->mac ? camera->mac : targetMac_) {
    names.push_back("mac:" + protocol::ColonNotation(*mac));
  }
  for (const std::string& address : {targetIp_, movedTo_.value_or(targetIp_)}) {
    const std::string name = "ip:" + address;
    if (!address.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  return names;
}

std::u16string OnvifDeviceAgent::ForgetAdvice() const {
  std::u16string lines;
  for (const std::string& name : CameraNames()) {
    lines += (lines.empty() ? u"" : u", ") + U16(name);
  }
  return u"remove its lines (" + lines + u") from " + U16(http_.pins().path());
}

// A camera that challenged with a stronger Digest before (offered: what it
// challenges with now, 0 for no Digest at all; -1: weaker, unsaid).
std::u16string OnvifDeviceAgent::DigestDowngrade(int offered) const {
  const int before = http_.pins().DigestOffered(CameraNames());
  return u"The camera offered HTTP Digest with " + U16(DigestStrengthName(before)) +
         u" when it was first seen and now offers " +
         (offered < 0    ? std::u16string(u"less")
          : offered == 0 ? std::u16string(u"no HTTP Digest")
                         : u"only " + U16(DigestStrengthName(offered))) +
         u": it may not be the same camera, or someone may be in the way. Nothing was sent to "
         u"it. If the camera was reset or its settings changed, " +
         ForgetAdvice() + u".";
}

// The camera's https address when it offers one, else its http one; only
// addresses at the address it was listed at (a camera is who answered the
// search), inside the searched networks.
std::string OnvifDeviceAgent::ServiceUrl() const {
  std::string url;
  const OnvifCamera* camera = Camera();
  for (const std::string& xaddr : camera != nullptr ? camera->xaddrs : std::vector<std::string>()) {
    const std::string host = HostOf(xaddr);
    if (host != camera->address.to_string() || !Searches(host)) {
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

// One request in one shape: SOAP 1.2 with the action in Content-Type, or
// without it, or SOAP 1.1 with SOAPAction.
OnvifDeviceAgent::Sent OnvifDeviceAgent::Send(const std::string& url, const BuildBody& build,
                                              bool authenticated, Shape shape) {
  Envelope envelope(shape == Shape::Soap11);
  build(envelope.body());
  const pugi::xml_node call = envelope.body().first_child();
  const std::string action = NameOf(call).space + "/" + std::string(LocalName(call.name()));
  Sent sent;
  sent.operation = U16(LocalName(call.name()));
  HttpRequest request;
  request.url = url;
  request.pinNames = CameraNames();
  if (shape == Shape::Soap12Action) {
    request.contentType += std::string("; action=\"") + action + "\"";
  } else if (shape == Shape::Soap11) {
    request.contentType = "text/xml; charset=utf-8";
    request.soapAction = action;
  }
  // No password given (a camera with no user yet, or one with authentication
  // off): no credentials are sent, as such a camera refuses empty ones.
  if (authenticated && credentials_ && !credentials_->password.empty()) {
    const Learnt* learnt = Known();
    if (learnt != nullptr && learnt->scheme == Scheme::Digest) {
      request.digest = DigestCredentials{credentials_->id, credentials_->password};
      request.digestFloor = http_.pins().DigestOffered(request.pinNames);
      sent.credentials = true;
    } else if (learnt != nullptr && learnt->scheme == Scheme::UsernameToken) {
      AddUsernameToken(envelope.header(), credentials_->id, credentials_->password,
                       SystemClock::now() + clockOffset_);
      sent.credentials = true;
    }
  }
  request.body = envelope.Text();
  sent.result = http_.Post(request);
  return sent;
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
  if (!url.starts_with("https://") && !http_.pins().Find(CameraNames()).empty()) {
    // A camera pinned over HTTPS that now offers only HTTP: a downgrade is
    // refused as a changed certificate is.
    reply.kind = Reply::Kind::Refused;
    reply.refusal = u"The camera offered HTTPS when it was first seen and now offers only HTTP: "
                    u"it may not be the same camera, or someone may be in the way. Nothing was "
                    u"sent to it. If HTTPS was turned off on the camera or it was reset, " +
                    ForgetAdvice() + u".";
    return reply;
  }
  // The shape this camera took before, else each in turn while the answer
  // is empty or not understood.
  const auto learnt = shapes_.find(CameraKey());
  const std::vector<Shape> order =
      learnt != shapes_.end()
          ? std::vector<Shape>{learnt->second}
          : std::vector<Shape>{Shape::Soap12Action, Shape::Soap12, Shape::Soap11};
  Sent sent;
  for (const Shape shape : order) {
    sent = Send(url, build, authenticated, shape);
    if (sent.result.failure == HttpResult::Failure::NoAnswer && sent.result.dropped &&
        sent.operation.starts_with(u"Get")) {
      sent = Send(url, build, authenticated, shape); // once more after a disconnect
    }
    if (!WrongShape(sent.result)) {
      if (sent.result.failure == HttpResult::Failure::None) {
        shapes_[CameraKey()] = shape;
      }
      break;
    }
  }
  const HttpResult& result = sent.result;
  const std::u16string& operation = sent.operation;
  const bool sentCredentials = sent.credentials;
  switch (result.failure) {
  case HttpResult::Failure::NoAnswer:
    reply.refusal = u"The camera did not answer " + operation + u".";
    return reply;
  case HttpResult::Failure::CertificateChanged:
    reply.kind = Reply::Kind::Refused;
    reply.refusal = u"The camera's HTTPS certificate has changed since it was first seen: it may "
                    u"not be the same camera. Nothing was sent to it. If the camera was reset "
                    u"or its certificate replaced, " +
                    ForgetAdvice() + u".";
    return reply;
  case HttpResult::Failure::DigestWeaker:
    reply.kind = Reply::Kind::Refused;
    reply.refusal = DigestDowngrade(-1);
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
  if (const auto best = BestDigestChallenge(ParseDigestChallenges(result.challenges));
      reply.digestChallenge && best) {
    reply.digestStrength = DigestStrength(*best);
  }
  reply.soap = SoapAnswer::Parse(result.body);
  const SoapFault* fault = reply.soap && reply.soap->fault() ? &*reply.soap->fault() : nullptr;
  const std::u16string said = fault != nullptr ? FaultText(*fault) : std::u16string();
  if (IsLoginRefusal(result.status, fault, !reply.soap && sentCredentials)) {
    reply.kind = Reply::Kind::NotAuthorized;
    reply.refusal = u"The camera refused the administrator ID or password (" + operation +
                    (said.empty() ? u": HTTP status " + U16(std::to_string(result.status))
                                  : u": \"" + said + u"\"") +
                    u").";
  } else if (fault != nullptr) {
    reply.kind = Reply::Kind::Fault;
    reply.refusal = u"\"" + said + u"\" (" + operation + u")";
  } else if (result.status == 200 && reply.soap && reply.soap->payload()) {
    reply.kind = Reply::Kind::Answer;
  } else {
    reply.refusal = u"The camera's answer to " + operation + u" was not understood (HTTP status " +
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
  network_.reset();
}

const OnvifDeviceAgent::Learnt* OnvifDeviceAgent::Known() const {
  const auto found = schemes_.find(CameraKey());
  return found != schemes_.end() ? &found->second : nullptr;
}

bool OnvifDeviceAgent::FactoryNew() const {
  const Learnt* learnt = Known();
  return learnt != nullptr && learnt->scheme == Scheme::NoUserYet;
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

// Asks without credentials for the users, then for the network interfaces,
// until one is refused: the refusal's challenge names the scheme (Digest when
// offered, else UsernameToken), and that operation is what a login proves
// itself with. Only a camera that lists no user and answers an operation that
// needs a login without one has no user yet: some list no user to a caller
// who gave none, yet want a login for everything else.
std::optional<OnvifDeviceAgent::Scheme> OnvifDeviceAgent::LearnScheme() {
  bool listsNoUser = false;
  bool answersWithoutLogin = false;
  for (const char* operation : {"tds:GetUsers", "tds:GetNetworkInterfaces"}) {
    const Reply reply = Call([operation](pugi::xml_node body) { Add(body, operation); }, false);
    switch (reply.kind) {
    case Reply::Kind::NotAuthorized:
      if (!KeptOffer(reply.digestStrength)) {
        return std::nullopt;
      }
      schemes_[CameraKey()] = {reply.digestChallenge ? Scheme::Digest : Scheme::UsernameToken,
                               operation};
      Answered();
      return schemes_[CameraKey()].scheme;
    case Reply::Kind::Answer:
      if (std::string_view(operation) == "tds:GetUsers") {
        listsNoUser = Usernames(reply.soap->payload()).empty();
      } else {
        answersWithoutLogin = true;
      }
      break;
    case Reply::Kind::Fault:
      break; // an operation this camera lacks proves nothing
    case Reply::Kind::NoAnswer:
    case Reply::Kind::Refused:
      return Fail(reply.kind == Reply::Kind::Refused ? CallOutcome::Refused : CallOutcome::NoAnswer,
                  reply.refusal, std::optional<Scheme>());
    }
  }
  // Nothing refused: a camera with no user yet, or one with authentication
  // off, where any answer to a signed request proves the login.
  if (!KeptOffer(0)) {
    return std::nullopt;
  }
  schemes_[CameraKey()] = {listsNoUser && answersWithoutLogin ? Scheme::NoUserYet
                                                              : Scheme::UsernameToken,
                           "tds:GetUsers"};
  Answered();
  return schemes_[CameraKey()].scheme;
}

// A camera that offers a weaker Digest (or none) than it challenged with
// before is refused; a stronger one is kept as its floor from now on.
bool OnvifDeviceAgent::KeptOffer(int offered) {
  const CertificatePins::Names names = CameraNames();
  if (offered < http_.pins().DigestOffered(names)) {
    return Fail(CallOutcome::Refused, DigestDowngrade(offered), false);
  }
  if (offered > 0 && !http_.pins().KeepDigest(names, offered)) {
    return Fail(CallOutcome::Refused,
                u"What the camera offered could not be kept in " + U16(http_.pins().path()) +
                    u": nothing was sent to it.",
                false);
  }
  return true;
}

int32_t OnvifDeviceAgent::LoginState() {
  return LearnScheme() ? kAdministratorLoginExpected : kLoginStateUnknown;
}

// One signed request, the one the camera refused without a login: a wrong
// password costs the camera's lockout count one failure, never more.
int32_t OnvifDeviceAgent::Login(std::u16string_view id, std::u16string_view password) {
  EndSession(); // a new login discards what was staged
  // A camera that had no user may have been given one since.
  if ((!Known() || FactoryNew()) && !LearnScheme()) {
    return kLoginStateUnknown;
  }
  credentials_ = Credentials{U8(id), U8(password)};
  if (FactoryNew()) {
    Answered();
    return kLoginAccepted; // nothing to prove: the camera has no user yet
  }
  const std::string proof = Known()->proof;
  Reply reply = Call([&proof](pugi::xml_node body) { Add(body, proof.c_str()); }, true);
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
    credentials_.reset();
    return Fail(CallOutcome::Refused,
                reply.refusal +
                    (SaysNotActivated(reply.refusal) ? kActivationAdvice : kLoginRefusalAdvice),
                kLoginRejected);
  case Reply::Kind::Fault:
    credentials_.reset();
    return Fail(CallOutcome::Refused, u"The camera refused the login: " + reply.refusal + u".",
                kLoginRejected);
  case Reply::Kind::Refused:
    credentials_.reset();
    return Fail(CallOutcome::Refused, reply.refusal, kLoginStateUnknown);
  case Reply::Kind::NoAnswer:
    break;
  }
  credentials_.reset();
  return Fail(CallOutcome::NoAnswer, reply.refusal, kLoginStateUnknown);
}

// The interface is needed (its token names it in a write); the gateway is
// not: a camera that does not tell it keeps it unless one is typed. Read once
// per session, until something is written.
std::optional<OnvifDeviceAgent::NetworkConfig> OnvifDeviceAgent::ReadNetwork() {
  if (network_) {
    Answered();
    return network_;
  }
  const Reply interfaces =
      Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkInterfaces"); }, true);
  switch (interfaces.kind) {
  case Reply::Kind::Answer:
    break;
  case Reply::Kind::NotAuthorized:
    return Fail(CallOutcome::NotLoggedIn, interfaces.refusal, std::optional<NetworkConfig>());
  case Reply::Kind::Fault:
    return Fail(CallOutcome::Refused,
                u"The camera did not tell its network settings: " + interfaces.refusal + u".",
                std::optional<NetworkConfig>());
  case Reply::Kind::Refused:
    return Fail(CallOutcome::Refused, interfaces.refusal, std::optional<NetworkConfig>());
  case Reply::Kind::NoAnswer:
    return Fail(CallOutcome::NoAnswer, interfaces.refusal, std::optional<NetworkConfig>());
  }
  const auto interface = FirstIpv4Interface(interfaces.soap->payload());
  if (!interface) {
    return Fail(CallOutcome::Refused,
                u"The camera reports no IPv4 interface (GetNetworkInterfaces).",
                std::optional<NetworkConfig>());
  }
  NetworkConfig config{interface->token, interface->address, interface->prefix, {}, {}};
  const Reply gateway =
      Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkDefaultGateway"); }, true);
  switch (gateway.kind) {
  case Reply::Kind::Answer:
    config.gateway = DefaultGateway(gateway.soap->payload());
    break;
  case Reply::Kind::NotAuthorized:
    return Fail(CallOutcome::NotLoggedIn, gateway.refusal, std::optional<NetworkConfig>());
  case Reply::Kind::Fault:
    config.gatewayUnread =
        u"The camera did not tell its default gateway: " + gateway.refusal + u".";
    break;
  case Reply::Kind::Refused:
    return Fail(CallOutcome::Refused, gateway.refusal, std::optional<NetworkConfig>());
  case Reply::Kind::NoAnswer:
    return Fail(CallOutcome::NoAnswer, gateway.refusal, std::optional<NetworkConfig>());
  }
  network_ = config;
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
  // A camera that lists its users to few still proved the account at the login.
  if (reply.kind != Reply::Kind::Answer && reply.kind != Reply::Kind::Fault) {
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
  if (!config->gateway) {
    return Fail(CallOutcome::Refused, config->gatewayUnread, std::u16string());
  }
  return U16(config->gateway->empty() ? "0.0.0.0" : *config->gateway);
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
  std::vector<std::u16string> taken;
  inEffect_.clear();
  for (const Step& step : steps) {
    const Reply reply = Call(step.build, true);
    network_.reset(); // what was read may no longer hold
    if (reply.kind == Reply::Kind::NoAnswer && step.lost && step.lost()) {
      taken.push_back(step.what);
      continue;
    }
    if (reply.kind != Reply::Kind::Answer) {
      return FailStep(step, reply, taken);
    }
    taken.push_back(step.what);
    if (step.atOnce) {
      inEffect_.push_back(step.what);
    }
    lastRestart_ = ApplyState::Unknown; // unless the step's check knows better
    if (step.taken && !step.taken(*reply.soap)) {
      return false;
    }
  }
  return true;
}

// Names what the camera accepted before the step it did not take, and that
// step's operation with the camera's own words.
bool OnvifDeviceAgent::FailStep(const Step& step, const Reply& reply,
                                const std::vector<std::u16string>& taken) {
  const bool answered = reply.kind != Reply::Kind::NoAnswer;
  const std::u16string failed =
      (answered ? u"refused " : u"did not answer for ") + step.what + u": " + reply.refusal;
  // A lost answer may hide a step the camera took.
  // A write refused to an account whose login was accepted.
  const std::u16string advice =
      reply.kind == Reply::Kind::NotAuthorized ? kAdministratorLevelAdvice : std::u16string();
  if (taken.empty() && answered) {
    lastRestart_ = ApplyState::NotApplied;
    const CallOutcome outcome =
        reply.kind == Reply::Kind::NotAuthorized ? CallOutcome::NotLoggedIn : CallOutcome::Refused;
    return Fail(outcome, u"The camera " + failed + u" Nothing was changed." + advice, false);
  }
  std::u16string accepted;
  for (const std::u16string& what : taken) {
    accepted += (accepted.empty() ? u"" : u", ") + what;
  }
  // What the camera now holds is not known for sure: the apply's state is unknown.
  lastRestart_ = ApplyState::Unknown;
  return Fail(CallOutcome::NoAnswer,
              (taken.empty() ? u"The camera " : u"The camera accepted " + accepted + u", then ") +
                  failed + u" Search again and check the camera before anything else." + advice,
              false);
}

// A camera that took its new address at once, or lost the connection right
// after the write (which it may have taken), is looked for at the new
// address while it brings its network up again: found when it answers there
// to the login and tells that address as its own.
bool OnvifDeviceAgent::FoundAt(const std::string& address) {
  if (!Searches(address)) {
    return Fail(CallOutcome::NoAnswer,
                u"The camera may have taken its new address " + U16(address) +
                    u" at once; it is outside this computer's networks, so the rest of the "
                    u"settings could not be written. Search again.",
                false);
  }
  const std::optional<std::string> before = movedTo_;
  movedTo_ = address;
  const auto deadline = std::chrono::steady_clock::now() + kMoveWait;
  for (;;) {
    const Reply reply =
        Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkInterfaces"); }, true);
    if (reply.kind == Reply::Kind::Answer) {
      const auto interface = FirstIpv4Interface(reply.soap->payload());
      if (interface && interface->address == address) {
        return true;
      }
      break;
    }
    if (reply.kind != Reply::Kind::NoAnswer || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(kMovePoll);
  }
  movedTo_ = before;
  return false;
}

// Some cameras answer a gateway write with success and change nothing: the
// gateway is read back (when the camera tells it at all). When it was the
// first write, nothing has changed.
bool OnvifDeviceAgent::GatewayTaken(const std::string& gateway, bool first) {
  const Reply reply =
      Call([](pugi::xml_node body) { Add(body, "tds:GetNetworkDefaultGateway"); }, true);
  if (reply.kind != Reply::Kind::Answer) {
    return true; // it cannot be checked
  }
  const std::string now = DefaultGateway(reply.soap->payload());
  if (now == gateway) {
    return true;
  }
  lastRestart_ = first ? ApplyState::NotApplied : ApplyState::Unknown;
  return Fail(first ? CallOutcome::Refused : CallOutcome::NoAnswer,
              u"The camera answered SetNetworkDefaultGateway with success, but still reports " +
                  (now.empty() ? std::u16string(u"no default gateway")
                               : u"the default gateway " + U16(now)) +
                  u" (GetNetworkDefaultGateway): it did not take " +
                  (gateway.empty() ? std::u16string(u"the removal of its gateway")
                                   : u"the new default gateway " + U16(gateway)) +
                  (first ? u". Nothing else was written; set the gateway on the camera's web page."
                         : u". Search again and check the camera before anything else."),
              false);
}

// Some cameras take a new password only a moment after SetUser answers: it
// is proved after a short wait, and once more after a longer one (two
// failures at most, which a camera that locks out after a few still takes).
bool OnvifDeviceAgent::PasswordTaken() {
  const std::string proof = Known() != nullptr ? Known()->proof : "tds:GetUsers";
  Reply reply;
  for (const auto wait : {kPasswordSettle, kPasswordSettleAgain}) {
    std::this_thread::sleep_for(wait);
    reply = Call([&proof](pugi::xml_node body) { Add(body, proof.c_str()); }, true);
    if (reply.kind != Reply::Kind::NotAuthorized) {
      return true; // taken, or an answer that says nothing of the password
    }
  }
  lastRestart_ = ApplyState::Unknown;
  return Fail(CallOutcome::NoAnswer,
              u"The camera accepted the new password (SetUser) but still refuses it " +
                  U16(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                         kPasswordSettle + kPasswordSettleAgain)
                                         .count())) +
                  u" s later: " + reply.refusal +
                  u" It was not restarted. Search again and log in with the new password, or "
                  u"with the old one if the new one is refused.",
              false);
}

// A reboot that did not bring what waited for it: the writes in effect at
// once (a password, a gateway) are in effect all the same, and said so.
bool OnvifDeviceAgent::RebootNotTaken(std::u16string refusal) {
  std::u16string inEffect;
  for (const std::u16string& what : inEffect_) {
    inEffect += (inEffect.empty() ? u"" : u", ") + what;
  }
  lastRestart_ = ApplyState::NotApplied;
  partlyApplied_ = !inEffect.empty();
  return Fail(CallOutcome::Refused,
              inEffect.empty() ? std::move(refusal)
                               : refusal + u" Already in effect: " + inEffect + u".",
              false);
}

bool OnvifDeviceAgent::AnswersAt(const std::string& host) {
  const std::optional<std::string> before = movedTo_;
  movedTo_ = host;
  const Reply reply =
      Call([](pugi::xml_node body) { Add(body, "tds:GetSystemDateAndTime"); }, false);
  movedTo_ = before;
  return reply.kind != Reply::Kind::NoAnswer;
}

// Some cameras answer SystemReboot with success and do not reboot: a reboot
// is confirmed by the camera leaving the address it answered at, then coming
// back, at the new address when one was written. A camera that comes back at
// its old address did not take the new one.
bool OnvifDeviceAgent::RebootTaken(const SoapAnswer& answer, const std::string& from,
                                   const std::string& to) {
  using Clock = std::chrono::steady_clock;
  const std::string message = RebootMessage(answer.payload());
  const auto wait = std::clamp(AnnouncedReboot(message).value_or(std::chrono::seconds(0)),
                               std::chrono::seconds(kLeaveWait), kRebootWaitLimit);
  const auto start = Clock::now();
  while (AnswersAt(from)) {
    if (Clock::now() - start >= wait) {
      return RebootNotTaken(
          u"The camera did not reboot: it answered SystemReboot with success" +
          (message.empty() ? std::u16string() : u" (\"" + U16(message) + u"\")") +
          u" but still answers at " + U16(from) + u" " + U16(std::to_string(wait.count())) +
          u" s later, so the settings that wait for its reboot are not in effect. Restart the "
          u"camera from its web page or by its power.");
    }
    std::this_thread::sleep_for(kLeavePoll);
  }
  if (from == to) {
    return true;
  }
  // Back at the new address, or at the old one; not back in time: the search
  // after the restart tells.
  const auto deadline = Clock::now() + wait + kMoveWait;
  while (Clock::now() < deadline) {
    if (AnswersAt(to)) {
      movedTo_ = to;
      return true;
    }
    if (AnswersAt(from)) {
      return RebootNotTaken(u"The camera accepted the new address " + U16(to) +
                            u" (SetNetworkInterfaces) but still answers at the old one, " +
                            U16(from) +
                            u", after its reboot. Set the address on the camera's web page.");
    }
    std::this_thread::sleep_for(kMovePoll);
  }
  return true;
}

// A password that would cross the network in clear goes only with the
// user's consent, whichever it is: a new one, or the login's own as the first
// administrator's (over plain HTTP, a camera that says it has no user yet may
// be anyone).
bool OnvifDeviceAgent::ClearTextRefused(bool create, bool password) {
  if ((!create && !password) || clearAllowed_ || !PasswordsInClear()) {
    return false;
  }
  Fail(CallOutcome::Refused,
       u"The camera offers no encrypted connection (HTTPS), so " +
           std::u16string(create ? u"the password of its first administrator (it says it has "
                                   u"no user yet) would cross the network in clear"
                                 : u"the new password would cross the network in clear") +
           u". Nothing was sent to it.",
       false);
  return true;
}

bool OnvifDeviceAgent::Restart(int32_t apply, int32_t /*reserved*/) {
  if (!Staging(u"the restart")) {
    return false;
  }
  lastRestart_ = ApplyState::NotApplied;
  partlyApplied_ = false;
  if (ClearTextRefused(FactoryNew(), apply == 1 && staged_.password)) {
    return false;
  }
  const auto now = ReadNetwork();
  if (!now) {
    if (lastOutcome_ == CallOutcome::NoAnswer) {
      // Nothing was changed: that much is sure.
      lastOutcome_ = CallOutcome::Refused;
      lastRefusal_ += u" Nothing was changed.";
    }
    return false;
  }
  const Staged staged = apply == 1 ? staged_ : Staged{};
  const std::string address = staged.address.value_or(now->address);
  const int prefix = staged.mask ? *PrefixOfMask(*staged.mask) : now->prefix;
  // A camera that did not tell its gateway keeps it unless one is typed.
  const std::string gateway = staged.gateway.value_or(now->gateway.value_or(""));
  const bool addressChanges = address != now->address || prefix != now->prefix;
  const bool gatewayChanges =
      now->gateway ? gateway != *now->gateway : staged.gateway && !staged.gateway->empty();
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
                         [this, gateway, gatewayFirst](const SoapAnswer&) {
                           return GatewayTaken(gateway, gatewayFirst);
                         },
                         {},
                         gatewayFirst};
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
                       return RebootNeeded(answer.payload()) || FoundAt(address);
                     },
                     // A connection lost after the write: possibly applied.
                     [this, address] { return FoundAt(address); }});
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
                       if (!create) {
                         return PasswordTaken();
                       }
                       schemes_.erase(CameraKey());
                       return LearnScheme() ||
                              Fail(CallOutcome::NoAnswer,
                                   u"The camera took its first administrator, then did not "
                                   u"answer. Search again.",
                                   false);
                     },
                     {},
                     true});
  }
  steps.push_back({u"the restart",
                   [](pugi::xml_node body) { Add(body, "tds:SystemReboot"); },
                   [this, address](const SoapAnswer& answer) {
                     return RebootTaken(answer, movedTo_.value_or(targetIp_), address);
                   },
                   {}});
  if (!RunSteps(steps)) {
    return false;
  }
  lastRestart_ = ApplyState::Applied;
  EndSession(); // the camera restarts: the next road logs in anew
  Answered();
  return true;
}

} // namespace qzr::device::onvif
