#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/protocol/Message.h"

// The login, in the manner of SCRAM over an ephemeral key exchange. The
// camera keeps, per administrator, a random salt, the password-hashing cost,
// StoredKey = H(ClientKey) and ServerKey, where ClientKey and ServerKey are
// HMACs of Argon2id(password, salt). A login exchanges fresh nonces and
// ephemeral X25519 public keys; both sides sign one transcript of everything
// the login depends on (user, nonces, the camera's MAC, salt, cost, both
// public keys). The agent proves the password with
// ClientKey XOR HMAC(StoredKey, transcript); the camera proves it holds the
// verifier with HMAC(ServerKey, transcript), which the agent checks before it
// believes or sends anything else. The session keys come from the key
// exchange, bound to the transcript.
//
// What this protects: the password never crosses the wire, the camera stores
// no password, a recorded session cannot be read later (the exchange keys
// are thrown away), and an impostor that answers in the camera's place learns
// no session key and receives nothing sealed. What it does not: an impostor
// that answers discovery first still sees one proof, which it can attack
// offline at the cost of the hashing (the agent refuses cheap costs), and
// whoever steals a camera's verifier can attack the password offline and
// pose as that camera.
namespace qzr::protocol::auth {

using Key = std::array<uint8_t, 32>;
using Salt = std::array<uint8_t, 16>;
using Nonce = std::array<uint8_t, 32>;

// Password-hashing cost the camera uses, and the least and most the agent
// accepts.
inline constexpr uint32_t kOpsLimit = 2;
inline constexpr uint32_t kMemLimit = 1U << 20;
inline constexpr uint32_t kMinOpsLimit = kOpsLimit;
inline constexpr uint32_t kMinMemLimit = kMemLimit;
inline constexpr uint32_t kMaxOpsLimit = 8;
inline constexpr uint32_t kMaxMemLimit = 64U << 20;

bool CostAcceptable(uint32_t opsLimit, uint32_t memLimit);

struct Verifier {
  Salt salt{};
  uint32_t opsLimit = kOpsLimit;
  uint32_t memLimit = kMemLimit;
  Key storedKey{};
  Key serverKey{};
};

// Initialises libsodium; false when it cannot be used.
bool Initialise();

// A verifier for password with a fresh random salt.
Verifier MakeVerifier(std::string_view password);

// The keys a password gives at a salt and cost; nothing when the cost is
// out of bounds or hashing fails. Wiped when destroyed.
struct PasswordKeys {
  Key clientKey{};
  Key storedKey{};
  Key serverKey{};
  ~PasswordKeys();
};
std::optional<PasswordKeys> DeriveKeys(std::string_view password, const Salt& salt,
                                       uint32_t opsLimit, uint32_t memLimit);

// Everything a login depends on, as both sides sign it.
struct Transcript {
  std::string user;
  Nonce agentNonce{};
  Nonce cameraNonce{};
  Mac mac{};
  Salt salt{};
  uint32_t opsLimit = 0;
  uint32_t memLimit = 0;
  Key agentExchangeKey{};
  Key cameraExchangeKey{};
};
std::string Signed(const Transcript& transcript);

Key ClientProof(const PasswordKeys& keys, std::string_view transcript);
// Checks a proof in constant time.
bool VerifyClientProof(const Verifier& verifier, const Key& proof, std::string_view transcript);
Key ServerSignature(const Key& serverKey, std::string_view transcript);
bool VerifyServerSignature(const Key& serverKey, const Key& signature, std::string_view transcript);

// An ephemeral key-exchange pair; the secret half is wiped when destroyed.
struct ExchangePair {
  Key publicKey{};
  Key secretKey{};
  ExchangePair();
  ~ExchangePair();
};

// Keys for sealing each direction of one session.
struct SessionKeys {
  Key send{};
  Key receive{};
  ~SessionKeys();
};
std::optional<SessionKeys> AgentSessionKeys(const ExchangePair& own, const Key& cameraKey,
                                            std::string_view transcript);
std::optional<SessionKeys> CameraSessionKeys(const ExchangePair& own, const Key& agentKey,
                                             std::string_view transcript);

// HMAC-SHA-256.
Key Authenticate(const uint8_t* key, size_t keySize, std::string_view message);
// BLAKE2b of the bytes, 16 bytes long: a public handle for a secret.
std::array<uint8_t, 16> Handle(const uint8_t* data, size_t size);

Nonce RandomNonce();
void RandomBytes(uint8_t* data, size_t size);
// Overwrites memory that held a secret.
void Wipe(void* data, size_t size);
// Compares in constant time.
bool Equal(const uint8_t* a, const uint8_t* b, size_t size);

// Verifier fields as text and back, for the camera's settings file; a
// verifier whose cost is out of bounds is not read.
std::string VerifierText(const Verifier& verifier);
std::optional<Verifier> ParseVerifier(std::string_view text);

} // namespace qzr::protocol::auth
