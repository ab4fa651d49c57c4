#include "device/protocol/Login.h"

#include <cstring>

namespace qzr::protocol {
namespace {

template <size_t N> bool Read(const std::string* value, std::array<uint8_t, N>& out) {
  if (value == nullptr || value->size() != N) {
    return false;
  }
  std::memcpy(out.data(), value->data(), N);
  return true;
}

template <size_t N> std::string Bytes(const std::array<uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

} // namespace

AgentLogin::AgentLogin(std::string user, const Mac& mac) {
  transcript_.user = std::move(user);
  transcript_.mac = mac;
  transcript_.agentNonce = auth::RandomNonce();
  transcript_.agentExchangeKey = exchange_.publicKey;
}

Message AgentLogin::Start(uint32_t requestId) const {
  Message start(Type::LoginStart, requestId);
  start.Add(Tag::User, transcript_.user)
      .Add(Tag::Nonce, Bytes(transcript_.agentNonce))
      .Add(Tag::KxKey, Bytes(transcript_.agentExchangeKey));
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
      !Read(challenge.Find(Tag::Salt), transcript_.salt) ||
      !Read(challenge.Find(Tag::Nonce), transcript_.cameraNonce) ||
      !Read(challenge.Find(Tag::KxKey), transcript_.cameraExchangeKey)) {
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
  proof.Add(Tag::Proof, Bytes(auth::ClientProof(*keys_, signed_)));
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
  if (!Read(result.Find(Tag::Signature), signature) || !Read(result.Find(Tag::Session), id) ||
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
