#pragma once

#include <optional>

#include "device/protocol/opaque/Suite.h"

// The key stretching function, Stretch(msg): Argon2id with the salt
// zeroes(16) and an output of Nh bytes (libsodium runs it with one lane), at
// the cost the camera's registration was made with; or the identity, which
// only the RFC's test vectors use.
namespace qzr::protocol::opaque::ksf {

struct Argon2idCost {
  uint32_t passes = 0;    // t
  uint32_t memoryKiB = 0; // m, in KiB

  bool operator==(const Argon2idCost&) const = default;
};

struct Ksf {
  std::optional<Argon2idCost> argon2id; // nothing: the identity

  static Ksf Identity() { return {}; }
  static Ksf Argon2id(Argon2idCost cost) { return {cost}; }
};

// Stretch(msg); nothing when the hashing fails (out of memory, say).
std::optional<Digest> Stretch(const Ksf& ksf, const Digest& msg);

} // namespace qzr::protocol::opaque::ksf
