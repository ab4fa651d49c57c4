#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "device/protocol/Auth.h"
#include "device/protocol/DeviceFacts.h"
#include "device/protocol/Message.h"
#include "device/protocol/Seal.h"

// The agent's side of a login and of a password change, without the
// network. A login is OPAQUE's KE1 (LoginStart), KE2 (LoginChallenge, with
// the camera's key stretching cost), KE3 (LoginProof) and the camera's
// LoginResult, which yields the sealed session. A password change is a new
// registration run inside that session.
namespace qzr::protocol {

// A login start is padded to at least this many bytes, so that the
// challenge it gets, with the datagram road's session token and MAC, is
// never larger than the request.
inline constexpr size_t kLoginStartSize = 400;

enum class LoginFailure {
  Malformed,       // the camera's message is not what the login expects
  CostOutOfBounds, // the camera asks for a key stretching cost the agent refuses
  Rejected,        // the ID or password is wrong, or the camera is not the one it was made with
  Locked,          // the camera takes no login: its settings cannot be read
  CameraNotProven, // the camera's key exchange did not prove its key
};

class AgentLogin {
public:
  // mac: the camera the agent means to log into; a camera with another MAC
  // cannot complete the login.
  AgentLogin(std::string user, const Mac& mac);
  ~AgentLogin();

  // KE1 for the password; nothing when the password cannot be used.
  std::optional<Message> Start(uint32_t requestId, std::string_view password);
  // KE3 for the camera's KE2. Runs the key stretching: slow by design.
  std::variant<Message, LoginFailure> Prove(const Message& challenge, uint32_t requestId);
  // The sealed session, once the camera accepted KE3.
  std::variant<SealedSession, LoginFailure> Finish(const Message& result) const;

private:
  std::string user_;
  Mac mac_;
  opaque::ClientState state_;
  std::optional<opaque::Prk> sessionKey_;
};

class AgentRegistration {
public:
  AgentRegistration() = default;
  AgentRegistration(const AgentRegistration&) = delete;
  AgentRegistration& operator=(const AgentRegistration&) = delete;
  ~AgentRegistration();

  // The blinded new password; nothing when it cannot be used.
  std::optional<Message> Start(uint32_t requestId, std::string_view password);
  // The record to upload for the camera's answer. Runs the key stretching at
  // the camera's cost: slow by design.
  std::variant<Message, LoginFailure> Finish(const Message& reply, uint32_t requestId);

private:
  opaque::Bytes password_;
  std::optional<opaque::ClientRegistration> registration_;
};

// The start again, under requestId, with the camera's puzzle (a LoginPuzzle
// answer) and its solution for the start's KE1; nothing when the answer
// holds no puzzle the agent will solve. Slow by design (Puzzle.h).
std::optional<Message> SolvedStart(const Message& start, const Message& puzzle, uint32_t requestId);

// The key stretching cost a challenge or registration reply names; nothing
// when it names none.
void AddCost(Message& message, const auth::Cost& cost);
std::optional<auth::Cost> CostOf(const Message& message);

// An OPAQUE message in a field, and back; nothing when the field is missing
// or of another size.
template <typename T> std::optional<T> OpaqueField(const Message& message, Tag tag) {
  const std::string* value = message.Find(tag);
  return value == nullptr ? std::nullopt
                          : opaque::Deserialize<T>(reinterpret_cast<const uint8_t*>(value->data()),
                                                   value->size());
}
template <typename T> std::string OpaqueBytes(const T& value) {
  const opaque::Bytes bytes = opaque::Serialize(value);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace qzr::protocol
