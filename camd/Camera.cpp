#include "Camera.h"

#include <cstring>

#include <sodium.h>

namespace qzr::camd {
namespace {

using protocol::Message;
using protocol::StatusCode;
using protocol::Tag;
using protocol::Type;

Outcome Status(const Message& request, StatusCode status) {
  Outcome outcome{Message(Type::Status, request.requestId())};
  outcome.reply.AddStatus(status);
  return outcome;
}

std::string Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

template <size_t N> bool ReadArray(const std::string* value, std::array<uint8_t, N>& out) {
  if (value == nullptr || value->size() != N) {
    return false;
  }
  std::memcpy(out.data(), value->data(), N);
  return true;
}

std::string Ipv4Bytes(const std::string& dotted) {
  std::string out(4, '\0');
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t end = dotted.find('.', pos);
    out[i] = static_cast<char>(std::stoi(dotted.substr(pos, end - pos)));
    pos = end + 1;
  }
  return out;
}

} // namespace

Camera::Camera(CameraSettings settings) : settings_(std::move(settings)) {
  protocol::auth::RandomBytes(decoySecret_.data(), decoySecret_.size());
}

Outcome Camera::Handle(const Message& request, Session& session) const {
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
  case Type::GetParam:
    return GetParam(request, session);
  case Type::SetParam:
    return SetParam(request, session);
  case Type::SetNetwork:
    return SetNetwork(request, session);
  case Type::Restart: {
    if (!session.authenticated) {
      return Status(request, StatusCode::NotLoggedIn);
    }
    Outcome outcome = Status(request, StatusCode::Ok);
    outcome.restart = true;
    return outcome;
  }
  default:
    return Status(request, StatusCode::Malformed);
  }
}

Outcome Camera::LoginStart(const Message& request, Session& session) const {
  const std::string* user = request.Find(Tag::User);
  if (user == nullptr || !ReadArray(request.Find(Tag::Nonce), session.clientNonce)) {
    return Status(request, StatusCode::Malformed);
  }
  // A new login replaces an earlier one.
  session.authenticated = false;
  session.loginPending = true;
  session.user = *user;
  session.userMatches = *user == settings_.adminId;
  session.cameraNonce = protocol::auth::RandomNonce();
  protocol::auth::Salt salt = settings_.admin.salt;
  if (!session.userMatches) {
    // The same user always gets the same made-up salt, so the challenge does
    // not tell which IDs exist.
    protocol::auth::Key decoy{};
    crypto_generichash(decoy.data(), decoy.size(),
                       reinterpret_cast<const unsigned char*>(user->data()), user->size(),
                       decoySecret_.data(), decoySecret_.size());
    std::memcpy(salt.data(), decoy.data(), salt.size());
  }
  Outcome outcome{Message(Type::LoginChallenge, request.requestId())};
  outcome.reply.Add(Tag::Salt, Bytes(salt.data(), salt.size()))
      .AddU32(Tag::OpsLimit, settings_.admin.opsLimit)
      .AddU32(Tag::MemLimit, settings_.admin.memLimit)
      .Add(Tag::Nonce, Bytes(session.cameraNonce.data(), session.cameraNonce.size()));
  return outcome;
}

Outcome Camera::LoginProof(const Message& request, Session& session) const {
  protocol::auth::Key proof{};
  if (!session.loginPending || !ReadArray(request.Find(Tag::Proof), proof)) {
    return Status(request, StatusCode::Refused);
  }
  session.loginPending = false;
  const std::string message =
      protocol::auth::AuthMessage(session.user, session.clientNonce, session.cameraNonce);
  const bool proofHolds = protocol::auth::Verify(settings_.admin, proof, message);
  session.authenticated = proofHolds && session.userMatches;
  if (!session.authenticated) {
    session.staged.clear();
    session.stagedNetwork.reset();
  }
  Outcome outcome{Message(Type::LoginResult, request.requestId())};
  outcome.reply.AddI32(Tag::State, session.authenticated ? protocol::kAdministratorLoggedIn
                                                         : protocol::kAdministratorLoginExpected);
  outcome.failedLogin = !session.authenticated;
  return outcome;
}

Outcome Camera::GetParam(const Message& request, const Session& session) const {
  const std::string* name = request.Find(Tag::Name);
  if (name == nullptr) {
    return Status(request, StatusCode::Malformed);
  }
  const auto result = ReadParam(settings_, *name, session.authenticated);
  if (const auto* refusal = std::get_if<Refusal>(&result)) {
    return Status(request, *refusal);
  }
  Outcome outcome{Message(Type::ParamValue, request.requestId())};
  const ParamValue& value = std::get<ParamValue>(result);
  if (const auto* number = std::get_if<int32_t>(&value)) {
    outcome.reply.AddI32(Tag::Int, *number);
  } else {
    outcome.reply.Add(Tag::Str, std::get<std::string>(value));
  }
  return outcome;
}

Outcome Camera::SetParam(const Message& request, Session& session) const {
  const std::string* name = request.Find(Tag::Name);
  const auto number = request.I32(Tag::Int);
  const std::string* text = request.Find(Tag::Str);
  if (name == nullptr || number.has_value() == (text != nullptr)) {
    return Status(request, StatusCode::Malformed);
  }
  if (!session.authenticated) {
    return Status(request, StatusCode::NotLoggedIn);
  }
  const ParamValue value = number ? ParamValue(*number) : ParamValue(*text);
  if (const auto refusal = CheckWrite(settings_, *name, value)) {
    return Status(request, *refusal);
  }
  session.staged.emplace_back(*name, value);
  return Status(request, StatusCode::Ok);
}

Outcome Camera::SetNetwork(const Message& request, Session& session) const {
  const std::string* address = request.Find(Tag::TextIp);
  const std::string* mask = request.Find(Tag::TextMask);
  const std::string* gateway = request.Find(Tag::TextGateway);
  if (address == nullptr || mask == nullptr || gateway == nullptr) {
    return Status(request, StatusCode::Malformed);
  }
  if (!session.authenticated) {
    return Status(request, StatusCode::NotLoggedIn);
  }
  if (!IsDottedIpv4(*address) || !IsDottedIpv4(*mask) ||
      !(gateway->empty() || IsDottedIpv4(*gateway))) {
    return Status(request, StatusCode::InvalidValue);
  }
  session.stagedNetwork = NetworkSettings{*address, *mask, *gateway};
  return Status(request, StatusCode::Ok);
}

void Camera::ApplyStaged(const Session& session) {
  for (const auto& [name, value] : session.staged) {
    ApplyWrite(settings_, name, value);
  }
  if (session.stagedNetwork) {
    settings_.address = session.stagedNetwork->address;
    settings_.mask = session.stagedNetwork->mask;
    settings_.gateway = session.stagedNetwork->gateway;
  }
}

std::string Camera::DiscoveryRecord() const {
  Message record;
  record.Add(Tag::Mac, Bytes(settings_.mac.data(), settings_.mac.size()))
      .Add(Tag::Ip, Ipv4Bytes(settings_.address))
      .Add(Tag::Mask, Ipv4Bytes(settings_.mask))
      .Add(Tag::Gateway,
           settings_.gateway.empty() ? std::string(4, '\0') : Ipv4Bytes(settings_.gateway))
      .Add(Tag::Text, settings_.IsWireless() ? "QZR-5500W" : "QZR-5500")
      .AddI32(Tag::DeviceType, settings_.deviceType);
  return protocol::EncodeFields(record.fields());
}

} // namespace qzr::camd
