/*
 * Builds and opens the OPAQUE client envelope. Store and Recover both derive an auth key, an
 * export key and a seed from the randomized password and the envelope nonce through Expand. They
 * turn the seed into a Diffie-Hellman key pair and authenticate the cleartext credentials with a
 * MAC keyed by the auth key. Store returns the tag along with the public, masking and export keys.
 * Recover recomputes the tag and releases the private key only when it matches. The result types
 * wipe their secrets in their destructors.
 */
#include "device/protocol/opaque/Envelope.h"

#include "device/protocol/opaque/Kdf.h"

namespace qzr::protocol::opaque::envelope {
namespace {

Bytes Info(const Nonce& envelope_nonce, std::string_view label) {
  // Expand's info is the envelope nonce followed by a label, so each label gives a separate key
  // under the same nonce.
  Bytes info = ToBytes(envelope_nonce);
  Append(info, label);
  return info;
}

MacTag AuthTag(const Digest& auth_key, const Nonce& envelope_nonce,
               const tripledh::CleartextCredentials& cleartext_credentials) {
  // The tag covers the nonce and the serialized credentials, so a different server key, client key
  // or identity gives a different tag.
  Bytes input = ToBytes(envelope_nonce);
  Append(input, tripledh::SerializeCleartextCredentials(cleartext_credentials));
  return Mac(auth_key, input);
}

} // namespace

EnvelopeKeys::~EnvelopeKeys() {
  // The comma operators run the three wipes in order.
  Wipe(auth_key), Wipe(export_key), Wipe(seed);
}

Stored::~Stored() {
  Wipe(masking_key), Wipe(export_key);
}

Recovered::~Recovered() {
  Wipe(client_private_key), Wipe(export_key);
}

EnvelopeKeys DeriveEnvelopeKeys(const Digest& randomized_password, const Nonce& envelope_nonce) {
  EnvelopeKeys keys;
  keys.auth_key = Expand<Nh>(randomized_password, Info(envelope_nonce, "AuthKey"));
  keys.export_key = Expand<Nh>(randomized_password, Info(envelope_nonce, "ExportKey"));
  keys.seed = Expand<Nseed>(randomized_password, Info(envelope_nonce, "PrivateKey"));
  return keys;
}

Digest MaskingKey(const Digest& randomized_password) {
  // The masking key takes only its label and no nonce, so it depends on the randomized password
  // alone.
  return Expand<Nh>(randomized_password, ToBytes("MaskingKey"));
}

std::optional<Stored> Store(const Digest& randomized_password, const PublicKey& server_public_key,
                            const std::optional<Bytes>& server_identity,
                            const std::optional<Bytes>& client_identity,
                            const Nonce& envelope_nonce) {
  const EnvelopeKeys keys = DeriveEnvelopeKeys(randomized_password, envelope_nonce);
  const auto client_keys = tripledh::DeriveDiffieHellmanKeyPair(keys.seed);
  // A seed that yields no key pair makes the whole store fail.
  if (!client_keys) {
    return std::nullopt;
  }
  std::optional<Stored> stored(std::in_place);
  stored->client_public_key = client_keys->pk;
  stored->masking_key = MaskingKey(randomized_password);
  stored->export_key = keys.export_key;
  const auto cleartext_credentials = tripledh::CreateCleartextCredentials(
      server_public_key, client_keys->pk, server_identity, client_identity);
  // The stored envelope holds only the nonce and the tag. The client's private key is derived
  // again from the password at recovery.
  stored->envelope = {envelope_nonce,
                      AuthTag(keys.auth_key, envelope_nonce, cleartext_credentials)};
  return stored;
}

std::optional<Recovered> Recover(const Digest& randomized_password,
                                 const PublicKey& server_public_key, const Envelope& envelope,
                                 const std::optional<Bytes>& server_identity,
                                 const std::optional<Bytes>& client_identity) {
  const EnvelopeKeys keys = DeriveEnvelopeKeys(randomized_password, envelope.envelope_nonce);
  const auto client_keys = tripledh::DeriveDiffieHellmanKeyPair(keys.seed);
  if (!client_keys) {
    return std::nullopt;
  }
  std::optional<Recovered> recovered(std::in_place);
  recovered->cleartext_credentials = tripledh::CreateCleartextCredentials(
      server_public_key, client_keys->pk, server_identity, client_identity);
  const MacTag expected_tag =
      AuthTag(keys.auth_key, envelope.envelope_nonce, recovered->cleartext_credentials);
  // Compares the stored and recomputed tags in constant time. A wrong password changes the auth
  // key, and so the tag.
  if (!CtEqual(envelope.auth_tag, expected_tag)) {
    return std::nullopt; // EnvelopeRecoveryError; the keys above are wiped on the way out
  }
  // The private key is copied out only after the tag has matched.
  recovered->client_private_key = client_keys->sk;
  recovered->export_key = keys.export_key;
  return recovered;
}

} // namespace qzr::protocol::opaque::envelope
