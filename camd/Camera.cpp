#include "Camera.h"

#include <algorithm>
#include <cstring>

#include "device/protocol/DeviceFacts.h"
#include "device/protocol/Login.h"

namespace qzr::camd {
namespace {

using protocol::Message;
using protocol::StatusCode;
using protocol::Tag;
using protocol::Type;
namespace auth = protocol::auth;
namespace opaque = protocol::opaque;
using protocol::OpaqueBytes;
using protocol::OpaqueField;

Message Status(const Message& request, StatusCode status, std::string_view reason = {}) {
  Message reply(Type::Status, request.requestId());
  reply.AddStatus(status);
  if (!reason.empty()) {
    reply.Add(Tag::Reason, reason);
  }
  return reply;
}

// An address as four bytes; 0.0.0.0 for a text that is not one.
std::string Ipv4Bytes(const std::string& dotted) {
  return protocol::U32Bytes(text::ParseDottedIpv4(dotted).value_or(0));
}

void WipeText(std::string& text) {
  protocol::auth::Wipe(text.data(), text.size());
  text.clear();
}

} // namespace

void StagedWrites::clear() {
  for (auto& [name, value] : params) {
    if (auto* text = std::get_if<std::string>(&value)) {
      WipeText(*text); // a password or key may be among them
    }
  }
  params.clear();
  network.reset();
  registering.reset();
  credential.reset();
}

void Session::Reset() {
  pending.reset();
  sealed.reset();
  staged.clear();
  lastReply = Message();
}

Camera::Camera(CameraSettings settings, bool locked)
    : settings_(std::move(settings)), locked_(locked), fakeRecord_(opaque::FakeRecord()) {}

Outcome Camera::Handle(const Message& request, Session& session) const {
  return request.type() == Type::Sealed ? HandleSealed(request, session)
                                        : HandleClear(request, session);
}

Outcome Camera::HandleClear(const Message& request, Session& session) const {
  switch (request.type()) {
  case Type::LoginStateRequest: {
    Outcome outcome{Message(Type::LoginStateReply, request.requestId())};
    outcome.reply.AddI32(Tag::State, protocol::kAdministratorLoginExpected);
    return outcome;
  }
  case Type::LoginStart:
    return LoginStart(request, session);
  case Type::LoginProof:
    return LoginProof(request, session);
  case Type::AttemptQuery:
    return {AttemptReply(request)};
  case Type::GetParam:
    // Before a login, the plain settings can be read in clear; after it,
    // everything travels sealed.
    if (!session.loggedIn()) {
      return {GetParam(request, session)};
    }
    return {Status(request, StatusCode::Refused, "a logged-in session only takes sealed messages")};
  default:
    return {Status(request, session.loggedIn() ? StatusCode::Refused : StatusCode::NotLoggedIn)};
  }
}

Outcome Camera::HandleSealed(const Message& request, Session& session) const {
  Outcome outcome;
  if (!session.sealed) {
    outcome.refusedSealed = true;
    outcome.reply = Status(request, StatusCode::NotLoggedIn);
    return outcome;
  }
  auto opened = session.sealed->Open(request);
  if (opened.repeat) {
    outcome.reply = session.lastReply; // its answer was lost: the same answer again
    return outcome;
  }
  if (!opened.message) {
    outcome.refusedSealed = true;
    outcome.reply = Status(request, StatusCode::Refused);
    return outcome;
  }
  const Message inner = Answer(*opened.message, session, outcome);
  if (auto sealed = session.sealed ? session.sealed->Seal(inner) : std::nullopt) {
    outcome.reply = *sealed;
    session.lastReply = *sealed;
  } else {
    outcome.reply = Status(request, StatusCode::Refused);
  }
  return outcome;
}

Message Camera::Answer(const Message& inner, Session& session, Outcome& outcome) const {
  switch (inner.type()) {
  case Type::LoginStateRequest: {
    Message reply(Type::LoginStateReply, inner.requestId());
    reply.AddI32(Tag::State, protocol::kAdministratorLoggedIn);
    return reply;
  }
  case Type::GetParam:
    return GetParam(inner, session);
  case Type::SetParam:
    return SetParam(inner, session);
  case Type::SetNetwork:
    return SetNetwork(inner, session);
  case Type::Restart:
    return Restart(inner, session, outcome);
  case Type::Abandon:
    session.staged.clear();
    return Status(inner, StatusCode::Ok);
  case Type::RegistrationStart:
    return RegistrationStart(inner, session);
  case Type::RegistrationUpload:
    return RegistrationUpload(inner, session);
  default:
    return Status(inner, StatusCode::Malformed);
  }
}

Outcome Camera::LoginStart(const Message& request, Session& session) const {
  if (locked_) {
    return {Status(request, StatusCode::Locked,
                   "the camera's stored settings cannot be read; it takes no login until they "
                   "are repaired")};
  }
  const std::string* user = request.Find(Tag::User);
  const auto ke1 = OpaqueField<opaque::KE1>(request, Tag::Ke1);
  if (user == nullptr || !ke1 || protocol::Encode(request).size() < protocol::kLoginStartSize) {
    return {Status(request, StatusCode::Malformed)};
  }
  // A new login ends the earlier one and discards what it staged.
  session.Reset();
  PendingLogin pending;
  pending.userKnown = *user == settings_.adminId;
  const auth::Credential& admin = settings_.admin;
  // An unknown ID is answered from a fake record under an identifier of its
  // own (never the account's), exactly as a registered one: the answer does
  // not tell which IDs exist.
  const std::string credentialIdentifier =
      pending.userKnown ? std::string(auth::kCredentialIdentifier) : "unknown ID " + *user;
  const auto ke2 = opaque::GenerateKE2(
      pending.state, auth::LoginContext(settings_.mac, *user, admin.cost), {}, admin.setup,
      pending.userKnown ? admin.record : fakeRecord_, opaque::ToBytes(credentialIdentifier), *ke1);
  if (!ke2) {
    return {Status(request, StatusCode::Malformed)};
  }
  Outcome outcome{Message(Type::LoginChallenge, request.requestId())};
  outcome.reply.Add(Tag::Ke2, OpaqueBytes(*ke2));
  protocol::AddCost(outcome.reply, admin.cost);
  outcome.login = LoginEnd::Offered;
  session.pending = std::move(pending);
  return outcome;
}

Outcome Camera::LoginProof(const Message& request, Session& session) const {
  Outcome outcome{Message(Type::LoginResult, request.requestId())};
  std::optional<PendingLogin> pending = std::move(session.pending);
  session.Reset();
  const auto ke3 = OpaqueField<opaque::KE3>(request, Tag::Ke3);
  auto session_key = pending && ke3 ? opaque::ServerFinish(pending->state, *ke3) : std::nullopt;
  if (!session_key || !pending->userKnown || locked_) {
    outcome.login = pending ? LoginEnd::Failed : LoginEnd::None;
    outcome.reply.AddI32(Tag::State, protocol::kAdministratorLoginExpected);
    return outcome;
  }
  protocol::SessionId id{};
  auth::RandomBytes(id.data(), id.size());
  session.sealed.emplace(auth::CameraSessionKeys(*session_key), id, settings_.mac,
                         protocol::Direction::ToAgent);
  opaque::Wipe(*session_key);
  outcome.login = LoginEnd::Succeeded;
  outcome.reply.AddI32(Tag::State, protocol::kAdministratorLoggedIn)
      .Add(Tag::Session, protocol::FieldBytes(id));
  return outcome;
}

// The start of a password change: the new registration gets a fresh OPRF
// seed and key pair, so that nothing of the old credential (or of the
// factory one other cameras share) carries over.
Message Camera::RegistrationStart(const Message& request, Session& session) const {
  const auto registration =
      OpaqueField<opaque::RegistrationRequest>(request, Tag::RegistrationRequest);
  auto setup = opaque::ServerSetup::Generate();
  const auto response = registration && setup
                            ? opaque::CreateRegistrationResponse(
                                  *registration, setup->server_public_key,
                                  opaque::ToBytes(auth::kCredentialIdentifier), setup->oprf_seed)
                            : std::nullopt;
  if (!response) {
    session.staged.clear();
    return Status(request, StatusCode::Malformed);
  }
  session.staged.registering = std::move(setup);
  session.staged.credential.reset();
  Message reply(Type::RegistrationReply, request.requestId());
  reply.Add(Tag::RegistrationResponse, OpaqueBytes(*response));
  protocol::AddCost(reply, settings_.admin.cost);
  return reply;
}

Message Camera::RegistrationUpload(const Message& request, Session& session) const {
  const auto record = OpaqueField<opaque::RegistrationRecord>(request, Tag::RegistrationRecord);
  if (!session.staged.registering || !record ||
      !opaque::oprf::IsValidElement(record->client_public_key)) {
    session.staged.clear();
    return Status(request, StatusCode::Malformed);
  }
  auth::Credential credential;
  credential.setup = *session.staged.registering;
  credential.record = *record;
  credential.cost = settings_.admin.cost;
  session.staged.credential = std::move(credential);
  session.staged.registering.reset();
  return Status(request, StatusCode::Ok);
}

Message Camera::GetParam(const Message& request, const Session& session) const {
  const std::string* name = request.Find(Tag::Name);
  if (name == nullptr) {
    return Status(request, StatusCode::Malformed);
  }
  const auto result = ReadParam(settings_, *name, session.loggedIn());
  if (const auto* refusal = std::get_if<Refusal>(&result)) {
    return Status(request, *refusal);
  }
  Message reply(Type::ParamValue, request.requestId());
  const ParamValue& value = std::get<ParamValue>(result);
  if (const auto* number = std::get_if<int32_t>(&value)) {
    reply.AddI32(Tag::Int, *number);
  } else {
    reply.Add(Tag::Str, std::get<std::string>(value));
  }
  return reply;
}

// A write the camera refuses discards the whole attempt: the agent starts
// again, and only what it then writes is applied.
Message Camera::SetParam(const Message& request, Session& session) const {
  const std::string* name = request.Find(Tag::Name);
  const auto number = request.I32(Tag::Int);
  const std::string* text = request.Find(Tag::Str);
  if (name == nullptr || number.has_value() == (text != nullptr)) {
    session.staged.clear();
    return Status(request, StatusCode::Malformed);
  }
  const ParamValue value = number ? ParamValue(*number) : ParamValue(*text);
  if (const auto refusal = CheckWrite(settings_, *name, value)) {
    session.staged.clear();
    return Status(request, refusal->code, refusal->reason);
  }
  session.staged.params.emplace_back(*name, value);
  return Status(request, StatusCode::Ok);
}

Message Camera::SetNetwork(const Message& request, Session& session) const {
  const std::string* address = request.Find(Tag::TextIp);
  const std::string* mask = request.Find(Tag::TextMask);
  const std::string* gateway = request.Find(Tag::TextGateway);
  if (address == nullptr || mask == nullptr || gateway == nullptr) {
    session.staged.clear();
    return Status(request, StatusCode::Malformed);
  }
  if (const auto problem = NetworkProblem(*address, *mask, *gateway)) {
    session.staged.clear();
    return Status(request, StatusCode::InvalidValue, *problem);
  }
  session.staged.network = NetworkSettings{*address, *mask, *gateway};
  return Status(request, StatusCode::Ok);
}

Message Camera::Restart(const Message& request, Session& session, Outcome& outcome) const {
  AttemptId attempt{};
  if (!protocol::ReadFieldBytes(request.Find(Tag::Attempt), attempt)) {
    session.staged.clear();
    return Status(request, StatusCode::Malformed);
  }
  CameraSettings next = settings_;
  for (const auto& [name, value] : session.staged.params) {
    ApplyWrite(next, name, value);
  }
  if (session.staged.credential) {
    next.admin = *session.staged.credential;
    // The password itself never reaches the camera: the ONVIF face, which
    // needs it, takes no login until it is set there, and the camera has a
    // user from now on.
    next.onvifPassword.clear();
    next.onvifUserCreated = true;
  }
  if (session.staged.network) {
    next.address = session.staged.network->address;
    next.mask = session.staged.network->mask;
    next.gateway = session.staged.network->gateway;
  }
  session.staged.clear();
  if (const auto problem = NetworkProblem(next.address, next.mask, next.gateway)) {
    return Status(request, StatusCode::InvalidValue, *problem);
  }
  next.appliedAttempts.push_back(attempt);
  if (next.appliedAttempts.size() > kAttemptsKept) {
    next.appliedAttempts.erase(next.appliedAttempts.begin());
  }
  if (save_ && !save_(next)) {
    return Status(request, StatusCode::Refused, "the camera cannot save its settings");
  }
  outcome.restartWith = std::move(next);
  return Status(request, StatusCode::Ok);
}

// Whether an attempt was applied, by its handle (a hash of its identifier,
// which only the agent and the camera know): an applied one is proven with
// an HMAC of the asker's nonce under the identifier.
Message Camera::AttemptReply(const Message& request) const {
  std::array<uint8_t, 16> handle{};
  protocol::auth::Nonce nonce{};
  Message reply(Type::AttemptReply, request.requestId());
  if (!protocol::ReadFieldBytes(request.Find(Tag::Attempt), handle) ||
      !protocol::ReadFieldBytes(request.Find(Tag::Nonce), nonce)) {
    return Status(request, StatusCode::Malformed);
  }
  for (const AttemptId& applied : settings_.appliedAttempts) {
    const auto appliedHandle = protocol::auth::Handle(applied.data(), applied.size());
    if (protocol::auth::Equal(appliedHandle.data(), handle.data(), handle.size())) {
      const auto proof = protocol::auth::Authenticate(
          applied.data(), applied.size(),
          std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
      return reply.AddI32(Tag::State, 1).Add(Tag::Proof, protocol::FieldBytes(proof));
    }
  }
  return reply.AddI32(Tag::State, 0);
}

std::string Camera::DiscoveryRecord() const {
  Message record;
  record.Add(Tag::Mac, protocol::FieldBytes(settings_.mac))
      .Add(Tag::Ip, Ipv4Bytes(settings_.address))
      .Add(Tag::Mask, Ipv4Bytes(settings_.mask))
      .Add(Tag::Gateway, Ipv4Bytes(settings_.gateway))
      .Add(Tag::Text, settings_.IsWireless() ? "QZR-5500W" : "QZR-5500")
      .AddI32(Tag::DeviceType, settings_.deviceType);
  return protocol::EncodeFields(record.fields());
}

} // namespace qzr::camd
