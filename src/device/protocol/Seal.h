#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "device/protocol/Auth.h"
#include "device/protocol/Message.h"

// Every message of a logged-in session is sealed: the encoded message is
// encrypted and authenticated with XChaCha20-Poly1305 under the direction's
// session key, and travels as a Sealed message (session id, counter, box).
// The associated data binds the outer header, the camera's MAC, the session
// and the counter; the counter in each direction starts at 1 and goes up by
// one, so that a replayed, reordered, forged, truncated, other camera's or
// other session's message does not open.
namespace qzr::protocol {

using SessionId = std::array<uint8_t, 16>;

enum class Direction : uint8_t { ToCamera = 1, ToAgent = 2 };

class SealedSession {
public:
  SealedSession(const auth::SessionKeys& keys, const SessionId& id, const Mac& mac,
                Direction sending);
  SealedSession(const SealedSession&) = default;
  SealedSession& operator=(const SealedSession&) = default;
  // The keys are wiped when the session ends.
  ~SealedSession();

  const SessionId& id() const { return id_; }

  // The inner message sealed as the next one in the sending direction;
  // nothing when it would not fit in a message.
  std::optional<Message> Seal(const Message& inner);

  struct Opened {
    std::optional<Message> message; // the inner message, when it opened
    bool repeat = false;            // the last message again (a retransmission)
  };
  // Opens the next message of the receiving direction. A message that does
  // not open leaves the session as it was.
  Opened Open(const Message& outer);

private:
  std::string AssociatedData(uint32_t requestId, uint64_t counter, Direction direction) const;

  auth::Key sendKey_{};
  auth::Key receiveKey_{};
  SessionId id_{};
  Mac mac_{};
  Direction sending_;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
  std::string lastBox_;
};

} // namespace qzr::protocol
