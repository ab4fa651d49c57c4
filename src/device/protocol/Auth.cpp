#include "device/protocol/Auth.h"

#include <sodium.h>

#include <sstream>

namespace qzr::protocol::auth {
namespace {

constexpr std::string_view kClientKeyLabel = "Client Key";

Key Hmac(const Key& key, std::string_view message) {
  Key out{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, out.data());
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

} // namespace

bool Initialise() {
  return sodium_init() >= 0;
}

Verifier MakeVerifier(std::string_view password) {
  Verifier verifier;
  RandomBytes(verifier.salt.data(), verifier.salt.size());
  const auto clientKey = ClientKey(password, verifier.salt, verifier.opsLimit, verifier.memLimit);
  verifier.storedKey = clientKey ? StoredKey(*clientKey) : Key{};
  return verifier;
}

std::optional<Key> ClientKey(std::string_view password, const Salt& salt, uint32_t opsLimit,
                             uint32_t memLimit) {
  if (opsLimit < crypto_pwhash_OPSLIMIT_MIN || opsLimit > kMaxOpsLimit ||
      memLimit < crypto_pwhash_MEMLIMIT_MIN || memLimit > kMaxMemLimit) {
    return std::nullopt;
  }
  Key salted{};
  if (crypto_pwhash(salted.data(), salted.size(), password.data(), password.size(), salt.data(),
                    opsLimit, memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  const Key clientKey = Hmac(salted, kClientKeyLabel);
  sodium_memzero(salted.data(), salted.size());
  return clientKey;
}

Key StoredKey(const Key& clientKey) {
  Key out{};
  crypto_generichash(out.data(), out.size(), clientKey.data(), clientKey.size(), nullptr, 0);
  return out;
}

std::string AuthMessage(std::string_view user, const Nonce& clientNonce, const Nonce& cameraNonce) {
  std::string message(user);
  message += '\0';
  message.append(reinterpret_cast<const char*>(clientNonce.data()), clientNonce.size());
  message.append(reinterpret_cast<const char*>(cameraNonce.data()), cameraNonce.size());
  return message;
}

Key Proof(const Key& clientKey, std::string_view authMessage) {
  const Key signature = Hmac(StoredKey(clientKey), authMessage);
  Key proof{};
  for (size_t i = 0; i < proof.size(); ++i) {
    proof[i] = clientKey[i] ^ signature[i];
  }
  return proof;
}

bool Verify(const Verifier& verifier, const Key& proof, std::string_view authMessage) {
  const Key signature = Hmac(verifier.storedKey, authMessage);
  Key clientKey{};
  for (size_t i = 0; i < clientKey.size(); ++i) {
    clientKey[i] = proof[i] ^ signature[i];
  }
  const Key stored = StoredKey(clientKey);
  return sodium_memcmp(stored.data(), verifier.storedKey.data(), stored.size()) == 0;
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

std::string VerifierText(const Verifier& verifier) {
  std::ostringstream out;
  out << Hex(verifier.salt.data(), verifier.salt.size()) << ' ' << verifier.opsLimit << ' '
      << verifier.memLimit << ' ' << Hex(verifier.storedKey.data(), verifier.storedKey.size());
  return out.str();
}

std::optional<Verifier> ParseVerifier(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string salt;
  std::string stored;
  Verifier verifier;
  if (!(in >> salt >> verifier.opsLimit >> verifier.memLimit >> stored) ||
      !FromHex(salt, verifier.salt) || !FromHex(stored, verifier.storedKey)) {
    return std::nullopt;
  }
  return verifier;
}

} // namespace qzr::protocol::auth
