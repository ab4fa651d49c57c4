#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "device/protocol/Auth.h"
#include "device/protocol/DeviceFacts.h"
#include "device/protocol/Message.h"
#include "device/protocol/Seal.h"

// The agent's side of a login, without the network: the start, the proof
// for the camera's challenge and the check of the camera's answer, which
// yields the sealed session.
namespace qzr::protocol {

enum class LoginFailure {
  Malformed,       // the camera's message is not what the login expects
  CostOutOfBounds, // the camera asks for a hashing cost the agent refuses
  Rejected,        // the camera refused the ID or password
  Locked,          // the camera takes no login: its settings cannot be read
  CameraNotProven, // the camera accepted but could not prove it holds the verifier
};

class AgentLogin {
public:
  // mac: the camera the agent means to log into; a camera with another MAC
  // cannot complete the login.
  AgentLogin(std::string user, const Mac& mac);

  Message Start(uint32_t requestId) const;
  // The proof for the camera's challenge. Hashes the password: slow by
  // design.
  std::variant<Message, LoginFailure> Prove(const Message& challenge, std::string_view password,
                                            uint32_t requestId);
  // The sealed session, once the camera accepted the proof and proved itself.
  std::variant<SealedSession, LoginFailure> Finish(const Message& result) const;

private:
  auth::Transcript transcript_;
  auth::ExchangePair exchange_;
  std::string signed_;
  std::optional<auth::PasswordKeys> keys_;
};

} // namespace qzr::protocol
