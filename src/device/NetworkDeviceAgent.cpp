#include "device/NetworkDeviceAgent.h"

#include <algorithm>
#include <future>

#include "device/protocol/Auth.h"
#include "device/protocol/Login.h"
#include "device/protocol/MacNotation.h"
#include "text/Ipv4.h"
#include "text/Utf.h"

namespace qzr::device {
namespace {

using protocol::Message;
using protocol::StatusCode;
using protocol::Tag;
using protocol::Type;

std::u16string U16(std::string_view text) {
  return text::FromUtf8(text);
}
std::string U8(std::u16string_view text) {
  return text::ToUtf8(text);
}

const std::u16string kNoAnswer = u"The camera did not answer.";
constexpr std::u16string_view kPasswordName = u"SysAdminPassword";

std::u16string RefusalText(StatusCode status, std::u16string_view what, const std::string* reason) {
  if (reason != nullptr && !reason->empty()) {
    return u"The camera refused " + std::u16string(what) + u": " + U16(*reason) + u".";
  }
  switch (status) {
  case StatusCode::NotLoggedIn:
    return u"The camera refused " + std::u16string(what) + u": no administrator is logged in.";
  case StatusCode::UnknownName:
    return u"The camera does not know " + std::u16string(what) + u".";
  case StatusCode::WrongType:
    return u"The camera refused " + std::u16string(what) + u": wrong kind of value.";
  case StatusCode::InvalidValue:
    return u"The camera refused the value of " + std::u16string(what) + u".";
  default:
    return u"The camera refused " + std::u16string(what) + u".";
  }
}

std::u16string LoginFailureText(protocol::LoginFailure failure) {
  switch (failure) {
  case protocol::LoginFailure::CostOutOfBounds:
    return u"The camera asks for a password-hashing cost outside the accepted range.";
  case protocol::LoginFailure::Locked:
    return u"The camera's stored settings cannot be read; it takes no login until they are "
           u"repaired.";
  case protocol::LoginFailure::CameraNotProven:
    return u"The camera could not prove that it is the camera it claims to be.";
  case protocol::LoginFailure::Rejected:
    return u"The camera refused the administrator ID or password.";
  default:
    return u"The camera's answer to the login was not understood.";
  }
}

// A camera answers a request that needs no login only when the request is at
// least as large as any answer it may get.
Message PaddedIfClear(const Message& request) {
  return request.type() == Type::Sealed ? request
                                        : protocol::Padded(request, protocol::kClearRequestSize);
}

// Runs work on another thread while io keeps running on this one, so that the
// slow password hashing holds up nothing but the caller's own wait.
template <typename Work> auto OffTheLoop(asio::io_context& io, Work work) {
  auto result = std::async(std::launch::async, std::move(work));
  io.restart();
  while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    io.run_one_for(std::chrono::milliseconds(2));
  }
  return result.get();
}

} // namespace

NetworkDeviceAgent::NetworkDeviceAgent(std::vector<DiscoveryTarget> targets,
                                       std::shared_ptr<InterfacesHeardOn> heardOn)
    : targets_(std::move(targets)),
      heardOn_(heardOn ? std::move(heardOn) : std::make_shared<InterfacesHeardOn>()) {
  protocol::auth::Initialise();
  protocol::auth::RandomBytes(reinterpret_cast<uint8_t*>(&requestId_), sizeof requestId_);
}

NetworkDeviceAgent::~NetworkDeviceAgent() {
  EndSession();
}

void NetworkDeviceAgent::Search() {
  NetworkDeviceAgent::SearchTelling({});
}

void NetworkDeviceAgent::SearchTelling(const HearCamera& heard) {
  const auto tell = [&heard](const FoundCamera& camera) {
    heard({U16(protocol::AgentNotation(camera.mac)), U16(camera.address.to_string())});
    return true;
  };
  found_ = device::Search(io_, targets_, *heardOn_, NextRequestId(),
                          heard ? HeardFound(tell) : HeardFound(), listenAtLeast_);
  index_ = 0;
}

std::optional<std::u16string> NetworkDeviceAgent::CameraAt(std::u16string_view address) {
  const auto asked = text::ParseDottedIpv4(U8(address));
  if (!asked) {
    return std::nullopt;
  }
  std::optional<std::u16string> mac;
  device::Search(io_, targets_, *heardOn_, NextRequestId(), [&](const FoundCamera& camera) {
    if (camera.address.to_uint() == *asked) {
      mac = U16(protocol::AgentNotation(camera.mac));
    }
    return !mac;
  });
  return mac;
}

int32_t NetworkDeviceAgent::DeviceCount() {
  return static_cast<int32_t>(found_.size());
}

void NetworkDeviceAgent::DeviceIndex(int32_t index) {
  index_ = index;
}

const FoundCamera* NetworkDeviceAgent::Selected() const {
  if (index_ < 0 || static_cast<size_t>(index_) >= found_.size()) {
    return nullptr;
  }
  return &found_[static_cast<size_t>(index_)];
}

std::u16string NetworkDeviceAgent::DeviceMac() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(protocol::AgentNotation(camera->mac)) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceIp() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->address.to_string()) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceSubnetMask() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->mask.to_string()) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceGateway() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->gateway.to_string()) : std::u16string();
}

std::u16string NetworkDeviceAgent::DeviceText() {
  const FoundCamera* camera = Selected();
  return camera != nullptr ? U16(camera->text) : std::u16string();
}

void NetworkDeviceAgent::ModeFlag(int32_t) {}

void NetworkDeviceAgent::TargetIp(std::u16string_view address) {
  targetIp_ = U8(address);
}

std::u16string NetworkDeviceAgent::TargetMac() {
  return targetMac_ ? U16(protocol::AgentNotation(*targetMac_)) : std::u16string();
}

void NetworkDeviceAgent::TargetMac(std::u16string_view mac) {
  const auto parsed = protocol::ParseAgentNotation(U8(mac));
  if (parsed == targetMac_) {
    return;
  }
  EndSession(); // another camera: the session with this one ends
  targetMac_ = parsed;
  datagram_ =
      parsed ? std::make_unique<DatagramChannel>(io_, targets_, heardOn_, *parsed) : nullptr;
}

void NetworkDeviceAgent::TargetPort(int32_t port) {
  targetPort_ = port > 0 && port <= 65535 ? static_cast<uint16_t>(port) : protocol::kConfigPort;
}

bool NetworkDeviceAgent::InsideSearchedNetworks(std::u16string_view address) {
  const auto parsed = text::ParseDottedIpv4(U8(address));
  return parsed && Searches(asio::ip::address_v4(*parsed));
}

bool NetworkDeviceAgent::Searches(const asio::ip::address_v4& address) const {
  return std::any_of(targets_.begin(), targets_.end(), [&](const DiscoveryTarget& target) {
    return target.network.hosts().find(address) != target.network.hosts().end() ||
           target.network.network() == address || target.network.broadcast() == address;
  });
}

int32_t NetworkDeviceAgent::Connect() {
  const auto parsed = text::ParseDottedIpv4(targetIp_);
  if (!parsed || !Searches(asio::ip::address_v4(*parsed))) {
    Disconnect();
    return kConnectFailed;
  }
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4(*parsed), targetPort_);
  if (stream_.connected() && stream_.endpoint() == endpoint &&
      Exchange(Message(Type::LoginStateRequest, NextRequestId()), kRequestTimeout, 1)) {
    return kConnected; // still connected: the camera answers on it
  }
  Disconnect();
  return stream_.Connect(endpoint, kConnectTimeout) ? kConnected : kConnectFailed;
}

void NetworkDeviceAgent::Disconnect() {
  sealed_.reset();
  stream_.Close();
}

// Ends the session with the camera: a connection's end discards what it
// staged; a session by datagram is told so.
void NetworkDeviceAgent::EndSession() {
  if (sealed_ && !stream_.connected() && datagram_) {
    ExchangeSealed(Message(Type::Abandon, NextRequestId()), kRequestTimeout / 3, 1);
  }
  Disconnect();
}

Channel* NetworkDeviceAgent::Route() {
  if (stream_.connected()) {
    return &stream_;
  }
  return datagram_.get();
}

void NetworkDeviceAgent::Fail(CallOutcome outcome, std::u16string refusal) {
  lastOutcome_ = outcome;
  lastRefusal_ = std::move(refusal);
}

// kind: what the request asks, also when it travels sealed.
std::optional<Message> NetworkDeviceAgent::Send(const Message& request, Type kind,
                                                std::chrono::milliseconds timeout, int attempts,
                                                const AcceptAnswer& accept) {
  Channel* channel = Route();
  if (channel == nullptr) {
    Fail(CallOutcome::NoAnswer, u"No camera is connected.");
    return std::nullopt;
  }
  const bool streaming = channel == &stream_;
  const asio::ip::tcp::endpoint endpoint = stream_.endpoint();
  const Message padded = PaddedIfClear(request);
  auto reply = channel->Exchange(padded, timeout, attempts, accept);
  if (!reply && streaming) {
    reply = AfterLostConnection(padded, kind, endpoint, timeout);
  } else if (!reply && SessionLostByDatagram(kind)) {
    sealed_.reset();
    Fail(CallOutcome::NotLoggedIn, u"The camera ended the session: log in again.");
  }
  if (!reply && lastOutcome_ != CallOutcome::NotLoggedIn) {
    Fail(CallOutcome::NoAnswer, kNoAnswer);
  }
  return reply;
}

// A connection that broke takes its session along. When the camera answers a
// new connection, a request made before any login (the camera closes a
// connection that waits too long for one) is asked again there; after a
// login the user is told that the session ended. A proof or a restart whose
// answer was lost is not repeated: what became of it is not known.
std::optional<Message>
NetworkDeviceAgent::AfterLostConnection(const Message& request, Type kind,
                                        const asio::ip::tcp::endpoint& endpoint,
                                        std::chrono::milliseconds timeout) {
  const bool loggedIn = sealed_.has_value();
  sealed_.reset();
  if (kind == Type::LoginProof || kind == Type::Restart ||
      !stream_.Connect(endpoint, kConnectTimeout)) {
    return std::nullopt;
  }
  if (loggedIn) {
    Fail(CallOutcome::NotLoggedIn, u"The camera ended the session: log in again.");
    return std::nullopt;
  }
  return stream_.Exchange(request, timeout, 1);
}

// A sealed request by datagram that got no answer, from a camera that still
// answers a request that needs no login: the camera no longer knows the
// session (its service restarted), and what it staged went with it. A
// restart or a proof is not judged so: what became of it is not known.
bool NetworkDeviceAgent::SessionLostByDatagram(Type kind) {
  if (!sealed_ || kind == Type::Restart || kind == Type::LoginProof || kind == Type::Abandon) {
    return false;
  }
  const auto reply = datagram_->Exchange(
      PaddedIfClear(Message(Type::LoginStateRequest, NextRequestId())), kRequestTimeout / 3, 1);
  return reply && reply->I32(Tag::State) == kAdministratorLoginExpected;
}

// Only a sealed answer that opens in this session is taken: anything else
// that names the request (an unsealed refusal, a forgery, another session's
// answer) is counted and ignored, whoever sent it, and the wait goes on.
std::optional<Message> NetworkDeviceAgent::ExchangeSealed(const Message& request,
                                                          std::chrono::milliseconds timeout,
                                                          int attempts) {
  const auto outer = sealed_->Seal(request);
  if (!outer) {
    Fail(CallOutcome::Refused, u"The request is too large.");
    return std::nullopt;
  }
  std::optional<Message> opened;
  const auto accept = [&](const Message& reply) {
    if (reply.type() == Type::Sealed && sealed_) {
      opened = sealed_->Open(reply).message;
    }
    refusedSealed_ += opened ? 0 : 1;
    return opened.has_value();
  };
  Send(*outer, request.type(), timeout, attempts, accept);
  return opened;
}

std::optional<Message> NetworkDeviceAgent::Exchange(const Message& request,
                                                    std::chrono::milliseconds timeout,
                                                    int attempts) {
  lastOutcome_ = CallOutcome::Answered;
  return sealed_ ? ExchangeSealed(request, timeout, attempts)
                 : Send(request, request.type(), timeout, attempts);
}

bool NetworkDeviceAgent::Accepted(const std::optional<Message>& reply, std::u16string_view what) {
  if (!reply) {
    return false;
  }
  const auto status = reply->Status();
  if (status == StatusCode::Ok) {
    return true;
  }
  Fail(status == StatusCode::NotLoggedIn ? CallOutcome::NotLoggedIn : CallOutcome::Refused,
       RefusalText(status.value_or(StatusCode::Malformed), what, reply->Find(Tag::Reason)));
  return false;
}

int32_t NetworkDeviceAgent::LoginState() {
  const auto reply = Exchange(Message(Type::LoginStateRequest, NextRequestId()), kRequestTimeout,
                              kDatagramAttempts);
  const auto state = reply ? reply->I32(Tag::State) : std::nullopt;
  return state.value_or(kLoginStateUnknown);
}

int32_t NetworkDeviceAgent::Login(std::u16string_view id, std::u16string_view password) {
  return LoginAttempt(id, password, true);
}

int32_t NetworkDeviceAgent::LoginAttempt(std::u16string_view id, std::u16string_view password,
                                         bool mayStartOver) {
  // Each login starts a new session: an earlier one and what it staged end.
  sealed_.reset();
  protocol::AgentLogin login(U8(id), targetMac_.value_or(protocol::Mac{}));
  std::string secret = U8(password);
  auto start = login.Start(NextRequestId(), secret);
  protocol::auth::Wipe(secret.data(), secret.size());
  // A login by datagram is bound to a secret only this agent knows until its
  // proof: a proof forged with the challenge's token, without the secret, is
  // dropped and the login goes on.
  std::array<uint8_t, 16> proofSecret{};
  protocol::auth::RandomBytes(proofSecret.data(), proofSecret.size());
  if (start) {
    start->Add(Tag::ProofHandle, protocol::FieldBytes(protocol::auth::Handle(proofSecret.data(),
                                                                             proofSecret.size())));
  }
  if (!start) {
    Fail(CallOutcome::Refused, LoginFailureText(protocol::LoginFailure::Rejected));
    return kLoginRejected;
  }
  // The camera answers login starts one at a time, later after failures.
  const auto challenge = ChallengeFor(*start);
  if (!challenge) {
    return kLoginStateUnknown;
  }
  const uint32_t proofId = NextRequestId();
  auto proof = OffTheLoop(io_, [&] { return login.Prove(*challenge, proofId); });
  if (const auto* failure = std::get_if<protocol::LoginFailure>(&proof)) {
    Fail(CallOutcome::Refused, LoginFailureText(*failure));
    return kLoginRejected;
  }
  if (stream_.connected() && stream_.PeerClosed()) {
    // The connection ended before the proof went out (the camera closes one
    // that starts no login in time): open it again and start over, once,
    // unseen by the user.
    const asio::ip::tcp::endpoint endpoint = stream_.endpoint();
    if (!mayStartOver || !stream_.Connect(endpoint, kConnectTimeout)) {
      stream_.Close();
      Fail(CallOutcome::NoAnswer, kNoAnswer);
      return kLoginStateUnknown;
    }
    return LoginAttempt(id, password, false);
  }
  Message& proofMessage = std::get<Message>(proof);
  if (const std::string* token = challenge->Find(Tag::Session)) {
    proofMessage
        .Add(Tag::Session, *token) // names the login by datagram
        .Add(Tag::ProofSecret, protocol::FieldBytes(proofSecret));
  }
  // Sent once: the login it names ends with it. A proof by datagram that got
  // no answer (lost, or its login pushed out) starts over once.
  const auto result = Exchange(proofMessage, kRequestTimeout, 1);
  if (!result) {
    if (mayStartOver && challenge->Find(Tag::Session) != nullptr) {
      return LoginAttempt(id, password, false);
    }
    return kLoginStateUnknown;
  }
  auto session = login.Finish(*result);
  if (const auto* failure = std::get_if<protocol::LoginFailure>(&session)) {
    Fail(CallOutcome::Refused, LoginFailureText(*failure));
    return kLoginRejected;
  }
  sealed_.emplace(std::move(std::get<protocol::SealedSession>(session)));
  return kLoginAccepted;
}

// The camera's answer to a login start: a busy camera first asks a puzzle
// of it, solved here (off the loop: it takes up to a few tenths of a second)
// and sent back with the same start. A puzzle that is too hard to solve is
// an answer the login does not understand.
std::optional<Message> NetworkDeviceAgent::ChallengeFor(const Message& start) {
  auto answer = Exchange(start, kLoginTimeout, kDatagramAttempts);
  for (int round = 0; answer && answer->type() == Type::LoginPuzzle && round < kPuzzleRounds;
       ++round) {
    const uint32_t id = NextRequestId();
    const auto solved = OffTheLoop(io_, [&] { return protocol::SolvedStart(start, *answer, id); });
    if (!solved) {
      break;
    }
    answer = Exchange(*solved, kLoginTimeout, kDatagramAttempts);
  }
  return answer;
}

int32_t NetworkDeviceAgent::GetIntParam(std::u16string_view name) {
  Message request(Type::GetParam, NextRequestId());
  request.Add(Tag::Name, U8(name));
  const auto reply = Exchange(request, kRequestTimeout, kDatagramAttempts);
  const auto value = reply ? reply->I32(Tag::Int) : std::nullopt;
  if (!value && reply) {
    Accepted(reply, name);
  }
  return value.value_or(0);
}

std::u16string NetworkDeviceAgent::GetStrParam(std::u16string_view name) {
  Message request(Type::GetParam, NextRequestId());
  request.Add(Tag::Name, U8(name));
  const auto reply = Exchange(request, kRequestTimeout, kDatagramAttempts);
  const std::string* value = reply ? reply->Find(Tag::Str) : nullptr;
  if (value == nullptr) {
    if (reply) {
      Accepted(reply, name);
    }
    return {};
  }
  return U16(*value);
}

// Writes travel sealed or not at all: without a session nothing is sent.
bool NetworkDeviceAgent::Write(Message request, std::u16string_view what) {
  return LoggedIn(what) && Accepted(Exchange(request, kRequestTimeout, kDatagramAttempts), what);
}

bool NetworkDeviceAgent::LoggedIn(std::u16string_view what) {
  if (!sealed_) {
    Fail(CallOutcome::NotLoggedIn,
         u"The camera refused " + std::u16string(what) + u": no administrator is logged in.");
  }
  return sealed_.has_value();
}

bool NetworkDeviceAgent::SetParam(std::u16string_view name, int16_t value) {
  Message request(Type::SetParam, NextRequestId());
  request.Add(Tag::Name, U8(name)).AddI32(Tag::Int, value);
  return Write(std::move(request), name);
}

bool NetworkDeviceAgent::SetParam(std::u16string_view name, std::u16string_view value) {
  if (name == kPasswordName) {
    return Register(value);
  }
  Message request(Type::SetParam, NextRequestId());
  std::string text = U8(value);
  request.Add(Tag::Name, U8(name)).Add(Tag::Str, text);
  protocol::auth::Wipe(text.data(), text.size());
  return Write(std::move(request), name);
}

// A new password is a new registration, within the session: the camera
// sees only the blinded password and the record made from it, and stages
// the record for the restart like any other write.
//
// The camera never sees the password, so its rule for one (1 to 8
// characters) is kept here: a password outside it is refused as the camera
// refuses a value, and the attempt's staged writes are discarded with it.
bool NetworkDeviceAgent::Register(std::u16string_view password) {
  if (!LoggedIn(kPasswordName)) {
    return false;
  }
  if (password.empty() || password.size() > protocol::kAdminPasswordLimit) {
    Exchange(Message(Type::Abandon, NextRequestId()), kRequestTimeout, kDatagramAttempts);
    Fail(CallOutcome::Refused, u"The camera refused " + std::u16string(kPasswordName) +
                                   u": the password must have 1 to 8 characters.");
    return false;
  }
  protocol::AgentRegistration registration;
  std::string secret = U8(password);
  const auto start = registration.Start(NextRequestId(), secret);
  protocol::auth::Wipe(secret.data(), secret.size());
  if (!start) {
    Fail(CallOutcome::Refused, u"The new password cannot be used.");
    return false;
  }
  const auto reply = Exchange(*start, kRequestTimeout, kDatagramAttempts);
  if (!reply) {
    return false;
  }
  if (reply->type() != Type::RegistrationReply) {
    return Accepted(reply, kPasswordName);
  }
  const uint32_t uploadId = NextRequestId();
  auto upload = OffTheLoop(io_, [&] { return registration.Finish(*reply, uploadId); });
  if (const auto* failure = std::get_if<protocol::LoginFailure>(&upload)) {
    Fail(CallOutcome::Refused, LoginFailureText(*failure));
    return false;
  }
  return Write(std::get<Message>(std::move(upload)), kPasswordName);
}

bool NetworkDeviceAgent::SetNetwork(std::u16string_view address, std::u16string_view mask,
                                    std::u16string_view gateway) {
  Message request(Type::SetNetwork, NextRequestId());
  request.Add(Tag::TextIp, U8(address))
      .Add(Tag::TextMask, U8(mask))
      .Add(Tag::TextGateway, U8(gateway));
  return Write(std::move(request), u"the network settings");
}

bool NetworkDeviceAgent::Restart(int32_t apply, int32_t reserved) {
  std::array<uint8_t, 16> attempt{};
  protocol::auth::RandomBytes(attempt.data(), attempt.size());
  Message request(Type::Restart, NextRequestId());
  request.AddI32(Tag::Int, apply)
      .AddI32(Tag::Int2, reserved)
      .Add(Tag::Attempt, protocol::FieldBytes(attempt));
  lastAttempt_ = attempt;
  // Repeating the same sealed bytes is safe: a camera that did the restart
  // answers from its last answer.
  const bool accepted = Write(std::move(request), u"the restart");
  if (accepted || lastOutcome_ == CallOutcome::NoAnswer) {
    Disconnect(); // the camera restarts: its sessions end
  }
  if (lastOutcome_ == CallOutcome::NoAnswer) {
    lastRefusal_ = u"The camera did not answer the restart: whether it applied the settings "
                   u"is not known.";
  }
  return accepted;
}

ApplyState NetworkDeviceAgent::ConfirmLastRestart() {
  if (!lastAttempt_ || !datagram_) {
    return ApplyState::Unknown;
  }
  const auto handle = protocol::auth::Handle(lastAttempt_->data(), lastAttempt_->size());
  const protocol::auth::Nonce nonce = protocol::auth::RandomNonce();
  Message query(Type::AttemptQuery, NextRequestId());
  query.Add(Tag::Attempt, protocol::FieldBytes(handle))
      .Add(Tag::Nonce, protocol::FieldBytes(nonce));
  const auto reply = datagram_->Exchange(PaddedIfClear(query), kRequestTimeout, kDatagramAttempts);
  const auto state =
      reply && reply->type() == Type::AttemptReply ? reply->I32(Tag::State) : std::nullopt;
  if (!state) {
    return ApplyState::Unknown;
  }
  if (*state == 0) {
    return ApplyState::NotApplied;
  }
  // Only the camera that took the attempt can prove it.
  const std::string* proof = reply->Find(Tag::Proof);
  const auto expected = protocol::auth::Authenticate(
      lastAttempt_->data(), lastAttempt_->size(),
      std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
  return proof != nullptr && proof->size() == expected.size() &&
                 protocol::auth::Equal(reinterpret_cast<const uint8_t*>(proof->data()),
                                       expected.data(), expected.size())
             ? ApplyState::Applied
             : ApplyState::Unknown;
}

std::u16string NetworkDeviceAgent::LastRefusal() {
  return lastRefusal_;
}

CallOutcome NetworkDeviceAgent::LastOutcome() {
  return lastOutcome_;
}

} // namespace qzr::device
