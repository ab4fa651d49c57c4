#include "device/protocol/Auth.h"

#include <sodium.h>

#include <sstream>

#include "device/protocol/opaque/Kdf.h"

namespace qzr::protocol::auth {
namespace {

std::string Hex(const uint8_t* data, size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

template <size_t N> std::string Hex(const std::array<uint8_t, N>& bytes) {
  return Hex(bytes.data(), N);
}

template <size_t N> bool FromHex(std::string_view text, std::array<uint8_t, N>& out) {
  size_t written = 0;
  return text.size() == 2 * N &&
         sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written,
                        nullptr) == 0 &&
         written == N;
}

Key DirectionKey(const opaque::Prk& session_key, std::string_view direction) {
  return opaque::Expand<crypto_aead_xchacha20poly1305_ietf_KEYBYTES>(
      session_key, opaque::ToBytes("QZR-5500 session " + std::string(direction)));
}

} // namespace

bool CostAcceptable(const Cost& cost) {
  return cost.passes >= kMinimumCost.passes && cost.passes <= kMaximumCost.passes &&
         cost.memoryKiB >= kMinimumCost.memoryKiB && cost.memoryKiB <= kMaximumCost.memoryKiB;
}

opaque::ksf::Ksf KsfOf(const Cost& cost) {
  return opaque::ksf::Ksf::Argon2id(cost);
}

std::optional<Credential> RegisterLocally(std::string_view password, const Cost& cost) {
  if (!CostAcceptable(cost)) {
    return std::nullopt;
  }
  auto setup = opaque::ServerSetup::Generate();
  opaque::Bytes secret(password.begin(), password.end());
  auto request = opaque::CreateRegistrationRequest(secret);
  const auto response = setup && request
                            ? opaque::CreateRegistrationResponse(
                                  request->request, setup->server_public_key,
                                  opaque::ToBytes(kCredentialIdentifier), setup->oprf_seed)
                            : std::nullopt;
  auto result = response ? opaque::FinalizeRegistrationRequest(secret, request->blind, *response,
                                                               {}, KsfOf(cost))
                         : std::nullopt;
  opaque::Wipe(secret);
  if (!result) {
    return std::nullopt;
  }
  std::optional<Credential> credential(std::in_place);
  credential->setup = *setup;
  credential->record = result->record;
  credential->cost = cost;
  return credential;
}

std::string CredentialText(const Credential& credential) {
  std::ostringstream out;
  out << credential.cost.passes << ' ' << credential.cost.memoryKiB << ' '
      << Hex(credential.setup.oprf_seed) << ' ' << Hex(credential.setup.server_private_key) << ' '
      << Hex(opaque::Serialize(credential.record).data(), opaque::RegistrationRecord::kSize);
  return out.str();
}

std::optional<Credential> ParseCredential(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string seed;
  std::string privateKey;
  std::string record;
  std::string rest;
  std::optional<Credential> credential(std::in_place);
  std::array<uint8_t, opaque::RegistrationRecord::kSize> recordBytes{};
  const bool read = (in >> credential->cost.passes >> credential->cost.memoryKiB >> seed >>
                     privateKey >> record) &&
                    !(in >> rest) && FromHex(seed, credential->setup.oprf_seed) &&
                    FromHex(privateKey, credential->setup.server_private_key) &&
                    FromHex(record, recordBytes);
  opaque::Wipe(seed), opaque::Wipe(privateKey);
  const auto parsed =
      opaque::Deserialize<opaque::RegistrationRecord>(recordBytes.data(), recordBytes.size());
  credential->setup.server_public_key =
      opaque::oprf::ScalarMultGen(credential->setup.server_private_key);
  if (!read || !parsed || !CostAcceptable(credential->cost) ||
      !opaque::oprf::IsValidElement(credential->setup.server_public_key) ||
      !opaque::oprf::IsValidElement(parsed->client_public_key)) {
    return std::nullopt;
  }
  credential->record = *parsed;
  return credential;
}

opaque::Bytes LoginContext(const Mac& mac, std::string_view user, const Cost& cost) {
  opaque::Bytes context = opaque::ToBytes("QZR-5500 login");
  opaque::Append(context, mac.data(), mac.size());
  opaque::AppendI2osp(context, user.size(), 2);
  opaque::Append(context, user);
  opaque::AppendI2osp(context, cost.passes, 4);
  opaque::AppendI2osp(context, cost.memoryKiB, 4);
  return context;
}

SessionKeys::~SessionKeys() {
  Wipe(this, sizeof *this);
}

SessionKeys AgentSessionKeys(const opaque::Prk& session_key) {
  SessionKeys keys;
  keys.send = DirectionKey(session_key, "to camera");
  keys.receive = DirectionKey(session_key, "to agent");
  return keys;
}

SessionKeys CameraSessionKeys(const opaque::Prk& session_key) {
  SessionKeys keys;
  keys.send = DirectionKey(session_key, "to agent");
  keys.receive = DirectionKey(session_key, "to camera");
  return keys;
}

bool Initialise() {
  return sodium_init() >= 0;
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

} // namespace qzr::protocol::auth
