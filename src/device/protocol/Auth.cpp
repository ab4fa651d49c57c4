#include "device/protocol/Auth.h"

#include <sodium.h>

#include <sstream>

namespace qzr::protocol::auth {
namespace {

constexpr std::string_view kClientKeyLabel = "Client Key";
constexpr std::string_view kServerKeyLabel = "Server Key";

Key Hmac(const Key& key, std::string_view message) {
  return Authenticate(key.data(), key.size(), message);
}

Key Hash(const Key& key) {
  Key out{};
  crypto_generichash(out.data(), out.size(), key.data(), key.size(), nullptr, 0);
  return out;
}

std::string Hex(const uint8_t* data, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

template <size_t N> bool FromHex(std::string_view text, std::array<uint8_t, N>& out) {
  size_t written = 0;
  return text.size() == 2 * N &&
         sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written,
                        nullptr) == 0 &&
         written == N;
}

template <size_t N> void Append(std::string& out, const std::array<uint8_t, N>& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A session key: the exchange's key for one direction, bound to the
// transcript, so that a key exchange can only be used by the login that
// signed it.
Key Bind(const uint8_t* exchanged, std::string_view transcript) {
  Key out{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, exchanged, crypto_kx_SESSIONKEYBYTES, out.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(transcript.data()),
                            transcript.size());
  crypto_generichash_final(&state, out.data(), out.size());
  return out;
}

std::optional<SessionKeys> Bound(const Key& received, const Key& sent,
                                 std::string_view transcript) {
  SessionKeys keys;
  keys.receive = Bind(received.data(), transcript);
  keys.send = Bind(sent.data(), transcript);
  return keys;
}

} // namespace

bool CostAcceptable(uint32_t opsLimit, uint32_t memLimit) {
  return opsLimit >= kMinOpsLimit && opsLimit <= kMaxOpsLimit && memLimit >= kMinMemLimit &&
         memLimit <= kMaxMemLimit;
}

bool Initialise() {
  return sodium_init() >= 0;
}

PasswordKeys::~PasswordKeys() {
  Wipe(this, sizeof *this);
}

ExchangePair::ExchangePair() {
  crypto_kx_keypair(publicKey.data(), secretKey.data());
}

ExchangePair::~ExchangePair() {
  Wipe(secretKey.data(), secretKey.size());
}

SessionKeys::~SessionKeys() {
  Wipe(this, sizeof *this);
}

Verifier MakeVerifier(std::string_view password) {
  Verifier verifier;
  RandomBytes(verifier.salt.data(), verifier.salt.size());
  const auto keys = DeriveKeys(password, verifier.salt, verifier.opsLimit, verifier.memLimit);
  if (keys) {
    verifier.storedKey = keys->storedKey;
    verifier.serverKey = keys->serverKey;
  }
  return verifier;
}

std::optional<PasswordKeys> DeriveKeys(std::string_view password, const Salt& salt,
                                       uint32_t opsLimit, uint32_t memLimit) {
  if (!CostAcceptable(opsLimit, memLimit)) {
    return std::nullopt;
  }
  Key salted{};
  if (crypto_pwhash(salted.data(), salted.size(), password.data(), password.size(), salt.data(),
                    opsLimit, memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  std::optional<PasswordKeys> keys(std::in_place);
  keys->clientKey = Hmac(salted, kClientKeyLabel);
  keys->serverKey = Hmac(salted, kServerKeyLabel);
  keys->storedKey = Hash(keys->clientKey);
  Wipe(salted.data(), salted.size());
  return keys;
}

std::string Signed(const Transcript& transcript) {
  // Every variable-size part is preceded by its length, so no two
  // transcripts read alike.
  std::string out = "QZR login 2";
  out += U32Bytes(static_cast<uint32_t>(transcript.user.size()));
  out += transcript.user;
  Append(out, transcript.agentNonce);
  Append(out, transcript.cameraNonce);
  Append(out, transcript.mac);
  Append(out, transcript.salt);
  out += U32Bytes(transcript.opsLimit);
  out += U32Bytes(transcript.memLimit);
  Append(out, transcript.agentExchangeKey);
  Append(out, transcript.cameraExchangeKey);
  return out;
}

Key ClientProof(const PasswordKeys& keys, std::string_view transcript) {
  const Key signature = Hmac(keys.storedKey, transcript);
  Key proof{};
  for (size_t i = 0; i < proof.size(); ++i) {
    proof[i] = keys.clientKey[i] ^ signature[i];
  }
  return proof;
}

bool VerifyClientProof(const Verifier& verifier, const Key& proof, std::string_view transcript) {
  const Key signature = Hmac(verifier.storedKey, transcript);
  Key clientKey{};
  for (size_t i = 0; i < clientKey.size(); ++i) {
    clientKey[i] = proof[i] ^ signature[i];
  }
  const Key stored = Hash(clientKey);
  Wipe(clientKey.data(), clientKey.size());
  return Equal(stored.data(), verifier.storedKey.data(), stored.size());
}

Key ServerSignature(const Key& serverKey, std::string_view transcript) {
  return Hmac(serverKey, transcript);
}

bool VerifyServerSignature(const Key& serverKey, const Key& signature,
                           std::string_view transcript) {
  const Key expected = ServerSignature(serverKey, transcript);
  return Equal(expected.data(), signature.data(), expected.size());
}

std::optional<SessionKeys> AgentSessionKeys(const ExchangePair& own, const Key& cameraKey,
                                            std::string_view transcript) {
  Key received{};
  Key sent{};
  if (crypto_kx_client_session_keys(received.data(), sent.data(), own.publicKey.data(),
                                    own.secretKey.data(), cameraKey.data()) != 0) {
    return std::nullopt;
  }
  auto keys = Bound(received, sent, transcript);
  Wipe(received.data(), received.size());
  Wipe(sent.data(), sent.size());
  return keys;
}

std::optional<SessionKeys> CameraSessionKeys(const ExchangePair& own, const Key& agentKey,
                                             std::string_view transcript) {
  Key received{};
  Key sent{};
  if (crypto_kx_server_session_keys(received.data(), sent.data(), own.publicKey.data(),
                                    own.secretKey.data(), agentKey.data()) != 0) {
    return std::nullopt;
  }
  auto keys = Bound(received, sent, transcript);
  Wipe(received.data(), received.size());
  Wipe(sent.data(), sent.size());
  return keys;
}

Key Authenticate(const uint8_t* key, size_t keySize, std::string_view message) {
  Key out{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key, keySize);
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, out.data());
  return out;
}

std::array<uint8_t, 16> Handle(const uint8_t* data, size_t size) {
  std::array<uint8_t, 16> out{};
  crypto_generichash(out.data(), out.size(), data, size, nullptr, 0);
  return out;
}

Nonce RandomNonce() {
  Nonce nonce{};
  RandomBytes(nonce.data(), nonce.size());
  return nonce;
}

void RandomBytes(uint8_t* data, size_t size) {
  randombytes_buf(data, size);
}

void Wipe(void* data, size_t size) {
  sodium_memzero(data, size);
}

bool Equal(const uint8_t* a, const uint8_t* b, size_t size) {
  return sodium_memcmp(a, b, size) == 0;
}

std::string VerifierText(const Verifier& verifier) {
  std::ostringstream out;
  out << Hex(verifier.salt.data(), verifier.salt.size()) << ' ' << verifier.opsLimit << ' '
      << verifier.memLimit << ' ' << Hex(verifier.storedKey.data(), verifier.storedKey.size())
      << ' ' << Hex(verifier.serverKey.data(), verifier.serverKey.size());
  return out.str();
}

std::optional<Verifier> ParseVerifier(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string salt;
  std::string stored;
  std::string server;
  std::string rest;
  Verifier verifier;
  if (!(in >> salt >> verifier.opsLimit >> verifier.memLimit >> stored >> server) || (in >> rest) ||
      !FromHex(salt, verifier.salt) || !FromHex(stored, verifier.storedKey) ||
      !FromHex(server, verifier.serverKey) ||
      !CostAcceptable(verifier.opsLimit, verifier.memLimit)) {
    return std::nullopt;
  }
  return verifier;
}

} // namespace qzr::protocol::auth
