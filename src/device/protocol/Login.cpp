#include "device/protocol/Login.h"

#include <cstring>

namespace qzr::protocol {
namespace {} // namespace

AgentLogin::AgentLogin(std::string user, const Mac& mac) {
  transcript_.user = std::move(user);
  transcript_.mac = mac;
  transcript_.agentNonce = auth::RandomNonce();
  transcript_.agentExchangeKey = exchange_.publicKey;
}

Message AgentLogin::Start(uint32_t requestId) const {
  Message start(Type::LoginStart, requestId);
  start.Add(Tag::User, transcript_.user)
      .Add(Tag::Nonce, protocol::FieldBytes(transcript_.agentNonce))
      .Add(Tag::KxKey, protocol::FieldBytes(transcript_.agentExchangeKey));
  return start;
}

std::variant<Message, LoginFailure>
AgentLogin::Prove(const Message& challenge, std::string_view password, uint32_t requestId) {
  if (challenge.type() == Type::Status && challenge.Status() == StatusCode::Locked) {
    return LoginFailure::Locked;
  }
  const auto ops = challenge.U32(Tag::OpsLimit);
  const auto mem = challenge.U32(Tag::MemLimit);
  if (challenge.type() != Type::LoginChallenge || !ops || !mem ||
      !ReadFieldBytes(challenge.Find(Tag::Salt), transcript_.salt) ||
      !ReadFieldBytes(challenge.Find(Tag::Nonce), transcript_.cameraNonce) ||
      !ReadFieldBytes(challenge.Find(Tag::KxKey), transcript_.cameraExchangeKey)) {
    return LoginFailure::Malformed;
  }
  transcript_.opsLimit = *ops;
  transcript_.memLimit = *mem;
  if (!auth::CostAcceptable(*ops, *mem)) {
    return LoginFailure::CostOutOfBounds;
  }
  keys_ = auth::DeriveKeys(password, transcript_.salt, *ops, *mem);
  if (!keys_) {
    return LoginFailure::CostOutOfBounds;
  }
  signed_ = auth::Signed(transcript_);
  Message proof(Type::LoginProof, requestId);
  proof.Add(Tag::Proof, protocol::FieldBytes(auth::ClientProof(*keys_, signed_)));
  return proof;
}

std::variant<SealedSession, LoginFailure> AgentLogin::Finish(const Message& result) const {
  const auto state = result.I32(Tag::State);
  if (result.type() != Type::LoginResult || !state || !keys_) {
    return LoginFailure::Malformed;
  }
  if (*state != kAdministratorLoggedIn) {
    return LoginFailure::Rejected;
  }
  auth::Key signature{};
  SessionId id{};
  if (!ReadFieldBytes(result.Find(Tag::Signature), signature) ||
      !ReadFieldBytes(result.Find(Tag::Session), id) ||
      !auth::VerifyServerSignature(keys_->serverKey, signature, signed_)) {
    return LoginFailure::CameraNotProven;
  }
  const auto keys = auth::AgentSessionKeys(exchange_, transcript_.cameraExchangeKey, signed_);
  if (!keys) {
    return LoginFailure::CameraNotProven;
  }
  return SealedSession(*keys, id, transcript_.mac, Direction::ToCamera);
}

} // namespace qzr::protocol
