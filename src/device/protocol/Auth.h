#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Challenge-response login, in the manner of SCRAM. The camera keeps, per
// administrator, a random salt, the password-hashing cost and
// StoredKey = H(ClientKey), where ClientKey = HMAC(Argon2id(password, salt),
// "Client Key"). A login sends the user and a client nonce; the camera
// answers with salt, cost and its own nonce; the client proves knowledge of
// the password with ClientKey XOR HMAC(StoredKey, AuthMessage). The password
// never crosses the wire and the camera never stores it.
namespace qzr::protocol::auth {

using Key = std::array<uint8_t, 32>;
using Salt = std::array<uint8_t, 16>;
using Nonce = std::array<uint8_t, 32>;

// Password-hashing cost the camera uses, and the most a client accepts.
inline constexpr uint32_t kOpsLimit = 2;
inline constexpr uint32_t kMemLimit = 1U << 20;
inline constexpr uint32_t kMaxOpsLimit = 8;
inline constexpr uint32_t kMaxMemLimit = 64U << 20;

struct Verifier {
  Salt salt{};
  uint32_t opsLimit = kOpsLimit;
  uint32_t memLimit = kMemLimit;
  Key storedKey{};
};

// Initialises libsodium; false when it cannot be used.
bool Initialise();

// A verifier for password with a fresh random salt.
Verifier MakeVerifier(std::string_view password);

// ClientKey for password at the given cost; nothing when the cost is out of
// bounds or hashing fails.
std::optional<Key> ClientKey(std::string_view password, const Salt& salt, uint32_t opsLimit,
                             uint32_t memLimit);
Key StoredKey(const Key& clientKey);

// The text both sides sign: user, client nonce and camera nonce.
std::string AuthMessage(std::string_view user, const Nonce& clientNonce, const Nonce& cameraNonce);

Key Proof(const Key& clientKey, std::string_view authMessage);
// Checks a proof in constant time.
bool Verify(const Verifier& verifier, const Key& proof, std::string_view authMessage);

Nonce RandomNonce();
// Overwrites memory that held a secret.
void Wipe(void* data, size_t size);
void RandomBytes(uint8_t* data, size_t size);

// Verifier fields as text and back, for the camera's settings file.
std::string VerifierText(const Verifier& verifier);
std::optional<Verifier> ParseVerifier(std::string_view text);

} // namespace qzr::protocol::auth
