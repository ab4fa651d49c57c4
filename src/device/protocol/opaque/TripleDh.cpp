/*
 * Runs the 3DH key exchange on ristretto255. The client sends KE1 and keeps its keyshare secret in
 * ClientAkeState. The server answers with an AuthResponse built from its own keyshare and keeps
 * the expected client MAC and session key in ServerAkeState. Both sides compute the same three
 * Diffie-Hellman values in the same order, build the same preamble and pass both through
 * DeriveKeys, so their keys match only when keys and transcript agree. AuthClientStart must
 * precede AuthClientFinalize, and AuthServerRespond must precede AuthServerFinalize, each on the
 * same state.
 */
#include "device/protocol/opaque/TripleDh.h"

#include <sodium.h>

#include <string>

#include "device/protocol/opaque/Kdf.h"

namespace qzr::protocol::opaque::tripledh {
namespace {

// Expand-Label(Secret, Label, Context, Length) with its CustomLabel.
template <size_t Length, size_t N>
Array<Length> ExpandLabel(const Array<N>& secret, std::string_view label, const Bytes& context) {
  Bytes customLabel;
  // customLabel = I2OSP(Length,2) || I2OSP(len(fullLabel),1) || fullLabel || I2OSP(len(context),1)
  // || context. Example: "HandshakeSecret" gives 0x00 0x40 for 64 bytes, then 0x16 for the 22-byte
  // "OPAQUE-HandshakeSecret", then 0x40 before a 64-byte transcript hash.
  AppendI2osp(customLabel, Length, 2);
  const std::string fullLabel = "OPAQUE-" + std::string(label);
  AppendI2osp(customLabel, fullLabel.size(), 1);
  Append(customLabel, fullLabel);
  AppendI2osp(customLabel, context.size(), 1);
  Append(customLabel, context);
  return Expand<Length>(secret, customLabel);
}

template <size_t N>
Prk DeriveSecret(const Array<N>& secret, std::string_view label, const Bytes& transcriptHash) {
  // Every derived secret is Nx (64) bytes, the same size as a MacTag, so Km2 and Km3 take its
  // result directly.
  return ExpandLabel<Nx>(secret, label, transcriptHash);
}

// ikm = concat(dh1, dh2, dh3); nothing when a public key is not valid.
std::optional<Bytes> Ikm(const Scalar& k1, const PublicKey& b1, const Scalar& k2,
                         const PublicKey& b2, const Scalar& k3, const PublicKey& b3) {
  Bytes ikm;
  // Each pair gives one Diffie-Hellman value, and the three 32-byte results are joined into 96
  // bytes. The order of the pairs fixes where each shared value lands, so both callers must pass
  // them in matching order.
  for (const auto& [k, b] : {std::pair{&k1, &b1}, {&k2, &b2}, {&k3, &b3}}) {
    auto dh = DiffieHellman(*k, *b);
    if (!dh) {
      // A failed Diffie-Hellman wipes the values gathered so far before giving up.
      Wipe(ikm);
      return std::nullopt;
    }
    Append(ikm, *dh);
    Wipe(*dh);
  }
  return ikm;
}

void AppendWithLength(Bytes& out, const Bytes& value) {
  AppendI2osp(out, value.size(), 2);
  Append(out, value);
}

} // namespace

Keys::~Keys() {
  // Wipes all four derived values when the Keys is destroyed.
  Wipe(handshake_secret), Wipe(Km2), Wipe(Km3), Wipe(session_key);
}

ClientAkeState::~ClientAkeState() {
  Wipe(client_secret);
}

ServerAkeState::~ServerAkeState() {
  Wipe(expected_client_mac), Wipe(session_key);
}

ClientFinal::~ClientFinal() {
  Wipe(session_key);
}

std::optional<KeyPair> DeriveDiffieHellmanKeyPair(const Seed& seed) {
  // The same derivation as the OPRF key pair, told apart only by its info string.
  return oprf::DeriveKeyPair(seed, "OPAQUE-DeriveDiffieHellmanKeyPair");
}

std::optional<Element> DiffieHellman(const Scalar& k, const PublicKey& B) {
  Element out{};
  // Rejects a B that is all zeros or not canonically encoded, and treats libsodium's nonzero
  // return, given for an identity product, as failure.
  if (!oprf::IsValidElement(B) || crypto_scalarmult_ristretto255(out.data(), k.data(), B.data())) {
    return std::nullopt;
  }
  return out;
}

CleartextCredentials CreateCleartextCredentials(const PublicKey& server_public_key,
                                                const PublicKey& client_public_key,
                                                const std::optional<Bytes>& server_identity,
                                                const std::optional<Bytes>& client_identity) {
  // An absent identity defaults to the public key's 32 bytes; value_or builds that default even
  // when an identity is given.
  return {server_public_key, server_identity.value_or(ToBytes(server_public_key)),
          client_identity.value_or(ToBytes(client_public_key))};
}

Bytes SerializeCleartextCredentials(const CleartextCredentials& credentials) {
  // The server public key goes in without a length because it is always Npk bytes. Each identity
  // follows with a two-byte length, e.g. 0x00 0x20 for a defaulted 32-byte identity.
  Bytes out = ToBytes(credentials.server_public_key);
  AppendWithLength(out, credentials.server_identity);
  AppendWithLength(out, credentials.client_identity);
  return out;
}

Bytes Preamble(const Bytes& context, const Bytes& client_identity, const KE1& ke1,
               const Bytes& server_identity, const CredentialResponse& credential_response,
               const Nonce& server_nonce, const PublicKey& server_public_keyshare) {
  // Both sides must build these bytes identically, field for field, because the transcript hash
  // and both MACs are computed over them.
  Bytes preamble = ToBytes("OPAQUEv1-");
  AppendWithLength(preamble, context);
  AppendWithLength(preamble, client_identity);
  Serialize(preamble, ke1);
  AppendWithLength(preamble, server_identity);
  Serialize(preamble, credential_response);
  Append(preamble, server_nonce);
  Append(preamble, server_public_keyshare);
  return preamble;
}

Keys DeriveKeys(const Bytes& ikm, const Bytes& preamble) {
  // Extract with an empty salt; the PRK is wiped once every secret has been expanded from it.
  Prk prk = Extract({}, ikm);
  const Bytes transcriptHash = ToBytes(Hash(preamble));
  Keys keys;
  // The handshake secret and session key are both bound to the preamble's hash. The MAC keys come
  // from the handshake secret with an empty context, so their context length byte is 0.
  keys.handshake_secret = DeriveSecret(prk, "HandshakeSecret", transcriptHash);
  keys.session_key = DeriveSecret(prk, "SessionKey", transcriptHash);
  keys.Km2 = DeriveSecret(keys.handshake_secret, "ServerMAC", {});
  keys.Km3 = DeriveSecret(keys.handshake_secret, "ClientMAC", {});
  Wipe(prk);
  return keys;
}

std::optional<KE1> AuthClientStart(ClientAkeState& state,
                                   const CredentialRequest& credential_request,
                                   const Nonce& client_nonce, const Seed& client_keyshare_seed) {
  const auto keyshare = DeriveDiffieHellmanKeyPair(client_keyshare_seed);
  if (!keyshare) {
    return std::nullopt;
  }
  KE1 ke1{credential_request, AuthRequest{client_nonce, keyshare->pk}};
  // The keyshare's private half is kept for AuthClientFinalize; the local KeyPair wipes its own
  // copy when destroyed.
  state.client_secret = keyshare->sk;
  state.ke1 = ke1;
  return ke1;
}

std::optional<ClientFinal> AuthClientFinalize(const ClientAkeState& state, const Bytes& context,
                                              const CleartextCredentials& cleartext_credentials,
                                              const Scalar& client_private_key, const KE2& ke2) {
  const PublicKey& server_public_keyshare = ke2.auth_response.server_public_keyshare;
  // dh1 = client keyshare × server keyshare, dh2 = client keyshare × server static key, dh3 =
  // client static key × server keyshare. This matches the server's order in AuthServerRespond.
  auto ikm =
      Ikm(state.client_secret, server_public_keyshare, state.client_secret,
          cleartext_credentials.server_public_key, client_private_key, server_public_keyshare);
  if (!ikm) {
    return std::nullopt;
  }
  Bytes preamble = Preamble(context, cleartext_credentials.client_identity, state.ke1,
                            cleartext_credentials.server_identity, ke2.credential_response,
                            ke2.auth_response.server_nonce, server_public_keyshare);
  const Keys keys = DeriveKeys(*ikm, preamble);
  Wipe(*ikm);
  // The server MAC covers only the preamble's hash. No session key is handed out unless it
  // matches, and the comparison runs in constant time.
  const MacTag expected_server_mac = Mac(keys.Km2, ToBytes(Hash(preamble)));
  if (!CtEqual(ke2.auth_response.server_mac, expected_server_mac)) {
    return std::nullopt; // ServerAuthenticationError
  }
  // The client MAC covers the preamble followed by the server MAC, the same bytes the server
  // hashes for expected_client_mac.
  Append(preamble, expected_server_mac);
  std::optional<ClientFinal> out(std::in_place);
  out->ke3.client_mac = Mac(keys.Km3, ToBytes(Hash(preamble)));
  out->session_key = keys.session_key;
  return out;
}

std::optional<AuthResponse> AuthServerRespond(ServerAkeState& state, const Bytes& context,
                                              const CleartextCredentials& cleartext_credentials,
                                              const Scalar& server_private_key,
                                              const PublicKey& client_public_key, const KE1& ke1,
                                              const CredentialResponse& credential_response,
                                              const Nonce& server_nonce,
                                              const Seed& server_keyshare_seed) {
  const auto keyshare = DeriveDiffieHellmanKeyPair(server_keyshare_seed);
  if (!keyshare) {
    return std::nullopt;
  }
  const PublicKey& client_public_keyshare = ke1.auth_request.client_public_keyshare;
  Bytes preamble = Preamble(context, cleartext_credentials.client_identity, ke1,
                            cleartext_credentials.server_identity, credential_response,
                            server_nonce, keyshare->pk);
  // dh1 = server keyshare × client keyshare, dh2 = server static key × client keyshare, dh3 =
  // server keyshare × client static key. These are the client's three values, in the client's
  // order.
  auto ikm = Ikm(keyshare->sk, client_public_keyshare, server_private_key, client_public_keyshare,
                 keyshare->sk, client_public_key);
  if (!ikm) {
    return std::nullopt;
  }
  const Keys keys = DeriveKeys(*ikm, preamble);
  Wipe(*ikm);
  AuthResponse auth_response{server_nonce, keyshare->pk, Mac(keys.Km2, ToBytes(Hash(preamble)))};
  Append(preamble, auth_response.server_mac);
  // The client's MAC is computed in advance and kept, so AuthServerFinalize only needs a
  // constant-time compare.
  state.expected_client_mac = Mac(keys.Km3, ToBytes(Hash(preamble)));
  state.session_key = keys.session_key;
  return auth_response;
}

std::optional<Prk> AuthServerFinalize(const ServerAkeState& state, const KE3& ke3) {
  // The session key is released only when the client's MAC matches.
  if (!CtEqual(ke3.client_mac, state.expected_client_mac)) {
    return std::nullopt; // ClientAuthenticationError
  }
  return state.session_key;
}

} // namespace qzr::protocol::opaque::tripledh
