#include "device/protocol/Login.h"

#include "device/protocol/Puzzle.h"

namespace qzr::protocol {
namespace {

opaque::Bytes SecretBytes(std::string_view text) {
  return opaque::Bytes(text.begin(), text.end());
}

// Pads a login start to kLoginStartSize.
Message PaddedStart(Message start) {
  const size_t size = Encode(start).size() + 3; // with the padding field's header
  start.Add(Tag::Padding, std::string(size < kLoginStartSize ? kLoginStartSize - size : 0, '\0'));
  return start;
}

} // namespace

std::optional<Message> SolvedStart(const Message& start, const Message& puzzle,
                                   uint32_t requestId) {
  const std::string* challenge = puzzle.Find(Tag::Puzzle);
  const std::string* ke1 = start.Find(Tag::Ke1);
  if (puzzle.type() != Type::LoginPuzzle || challenge == nullptr || ke1 == nullptr) {
    return std::nullopt;
  }
  const auto counter = puzzle::Solve(*challenge, *ke1);
  if (!counter) {
    return std::nullopt;
  }
  Message solved(Type::LoginStart, requestId);
  for (const Field& field : start.fields()) {
    if (field.tag != Tag::Padding && field.tag != Tag::Puzzle && field.tag != Tag::PuzzleSolution) {
      solved.Add(field.tag, field.value);
    }
  }
  solved.Add(Tag::Puzzle, *challenge)
      .Add(Tag::PuzzleSolution, FieldBytes(puzzle::SolutionBytes(*counter)));
  return PaddedStart(std::move(solved));
}

void AddCost(Message& message, const auth::Cost& cost) {
  message.AddU32(Tag::KsfPasses, cost.passes).AddU32(Tag::KsfMemory, cost.memoryKiB);
}

std::optional<auth::Cost> CostOf(const Message& message) {
  const auto passes = message.U32(Tag::KsfPasses);
  const auto memory = message.U32(Tag::KsfMemory);
  if (!passes || !memory) {
    return std::nullopt;
  }
  return auth::Cost{*passes, *memory};
}

AgentLogin::AgentLogin(std::string user, const Mac& mac) : user_(std::move(user)), mac_(mac) {}

AgentLogin::~AgentLogin() {
  if (sessionKey_) {
    opaque::Wipe(*sessionKey_);
  }
}

std::optional<Message> AgentLogin::Start(uint32_t requestId, std::string_view password) {
  opaque::Bytes secret = SecretBytes(password);
  const auto ke1 = opaque::GenerateKE1(state_, secret);
  opaque::Wipe(secret);
  if (!ke1) {
    return std::nullopt;
  }
  Message start(Type::LoginStart, requestId);
  start.Add(Tag::User, user_).Add(Tag::Ke1, OpaqueBytes(*ke1));
  return PaddedStart(std::move(start));
}

std::variant<Message, LoginFailure> AgentLogin::Prove(const Message& challenge,
                                                      uint32_t requestId) {
  if (challenge.type() == Type::Status && challenge.Status() == StatusCode::Locked) {
    return LoginFailure::Locked;
  }
  const auto ke2 = OpaqueField<opaque::KE2>(challenge, Tag::Ke2);
  const auto cost = CostOf(challenge);
  if (challenge.type() != Type::LoginChallenge || !ke2 || !cost) {
    return LoginFailure::Malformed;
  }
  if (!auth::CostAcceptable(*cost)) {
    return LoginFailure::CostOutOfBounds;
  }
  auto finish = opaque::GenerateKE3(state_, auth::LoginContext(mac_, user_, *cost), {}, *ke2,
                                    auth::KsfOf(*cost));
  if (const auto* error = std::get_if<opaque::ClientError>(&finish)) {
    switch (*error) {
    case opaque::ClientError::EnvelopeRecoveryError:
      return LoginFailure::Rejected;
    case opaque::ClientError::ServerAuthenticationError:
      return LoginFailure::CameraNotProven;
    default:
      return LoginFailure::Malformed;
    }
  }
  const auto& done = std::get<opaque::ClientFinish>(finish);
  sessionKey_ = done.session_key;
  Message proof(Type::LoginProof, requestId);
  proof.Add(Tag::Ke3, OpaqueBytes(done.ke3));
  return proof;
}

std::variant<SealedSession, LoginFailure> AgentLogin::Finish(const Message& result) const {
  const auto state = result.I32(Tag::State);
  if (result.type() != Type::LoginResult || !state || !sessionKey_) {
    return LoginFailure::Malformed;
  }
  SessionId id{};
  if (*state != kAdministratorLoggedIn) {
    return LoginFailure::Rejected;
  }
  if (!ReadFieldBytes(result.Find(Tag::Session), id)) {
    return LoginFailure::Malformed;
  }
  return SealedSession(auth::AgentSessionKeys(*sessionKey_), id, mac_, Direction::ToCamera);
}

AgentRegistration::~AgentRegistration() {
  opaque::Wipe(password_);
}

std::optional<Message> AgentRegistration::Start(uint32_t requestId, std::string_view password) {
  opaque::Wipe(password_);
  password_ = SecretBytes(password);
  registration_ = opaque::CreateRegistrationRequest(password_);
  if (!registration_) {
    return std::nullopt;
  }
  Message start(Type::RegistrationStart, requestId);
  start.Add(Tag::RegistrationRequest, OpaqueBytes(registration_->request));
  return start;
}

std::variant<Message, LoginFailure> AgentRegistration::Finish(const Message& reply,
                                                              uint32_t requestId) {
  const auto response = OpaqueField<opaque::RegistrationResponse>(reply, Tag::RegistrationResponse);
  const auto cost = CostOf(reply);
  if (reply.type() != Type::RegistrationReply || !response || !cost || !registration_) {
    return LoginFailure::Malformed;
  }
  if (!auth::CostAcceptable(*cost)) {
    return LoginFailure::CostOutOfBounds;
  }
  const auto result = opaque::FinalizeRegistrationRequest(password_, registration_->blind,
                                                          *response, {}, auth::KsfOf(*cost));
  opaque::Wipe(password_);
  if (!result) {
    return LoginFailure::Malformed;
  }
  Message upload(Type::RegistrationUpload, requestId);
  upload.Add(Tag::RegistrationRecord, OpaqueBytes(result->record));
  return upload;
}

} // namespace qzr::protocol
