#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/protocol/Message.h"
#include "device/protocol/opaque/Opaque.h"

// The login is OPAQUE-3DH (RFC 9807; see opaque/Opaque.h): the camera keeps
// only the registration record of its administrator's password, with the
// OPRF seed and key pair the record was made with; the agent runs the key
// stretching (Argon2id, at the cost the camera's registration was made
// with). Nothing that crosses the wire lets anyone test a password guess
// without the camera's OPRF key: an impostor that answers in the camera's
// place learns one online guess per login it answers, no more. The 3DH
// session key gives the keys of the sealed session (Seal.h).
//
// What both sides share besides the module itself is here: the cost bounds,
// the credential's stored form, the login's context and the session keys.
namespace qzr::protocol::auth {

using Key = std::array<uint8_t, 32>;
using Nonce = std::array<uint8_t, 32>;
using Cost = opaque::ksf::Argon2idCost;

// The key stretching cost: the least the agent accepts (OWASP's minimum for
// Argon2id, 19 MiB and 2 passes), the cameras' default (RFC 9106's
// recommendation for memory-constrained settings, 64 MiB and 3 passes, on
// one lane), and the most the agent will spend on one login: what a PC can
// afford eight times at once (apply --parallel 8: 512 MiB), since an
// impostor may name it.
inline constexpr Cost kMinimumCost{2, 19 * 1024};
inline constexpr Cost kDefaultCost{3, 64 * 1024};
inline constexpr Cost kMaximumCost{8, 64 * 1024};

bool CostAcceptable(const Cost& cost);
opaque::ksf::Ksf KsfOf(const Cost& cost);

// The one account's credential_identifier: the record does not depend on the
// administrator ID, so a new ID needs no new registration.
inline constexpr std::string_view kCredentialIdentifier = "QZR-5500 administrator";

// What a camera keeps for its administrator: the registration record, the
// seed and key pair it was made with, and the cost it was made at (the
// camera's key stretching setting, which travels with every login).
struct Credential {
  opaque::ServerSetup setup;
  opaque::RegistrationRecord record;
  Cost cost = kDefaultCost;
};

// Runs both halves of a registration here (the factory credential, made
// where the factory password is known); nothing when the cost is out of
// bounds or hashing fails.
std::optional<Credential> RegisterLocally(std::string_view password, const Cost& cost);

// The credential as one line of the camera's settings file, and back; a
// credential whose cost is out of bounds or whose keys do not match is not
// read.
std::string CredentialText(const Credential& credential);
std::optional<Credential> ParseCredential(std::string_view text);

// The context both sides bind into the login's transcript: the protocol,
// the camera's MAC, the ID the login is for and the cost.
opaque::Bytes LoginContext(const Mac& mac, std::string_view user, const Cost& cost);

// Keys for sealing each direction of one session; wiped when destroyed.
struct SessionKeys {
  Key send{};
  Key receive{};
  ~SessionKeys();
};
SessionKeys AgentSessionKeys(const opaque::Prk& session_key);
SessionKeys CameraSessionKeys(const opaque::Prk& session_key);

// Initialises libsodium; false when it cannot be used.
bool Initialise();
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

} // namespace qzr::protocol::auth
