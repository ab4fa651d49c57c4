#pragma once

#include <optional>

#include "device/protocol/opaque/TripleDh.h"

// The key recovery mechanism (RFC 9807, section 4.1): the envelope the
// client stores at registration and recovers at every login.
namespace qzr::protocol::opaque::envelope {

// The keys Store and Recover expand from randomized_password and the
// envelope's nonce.
struct EnvelopeKeys {
  Digest auth_key{};
  Digest export_key{};
  Seed seed{};
  ~EnvelopeKeys();
};
EnvelopeKeys DeriveEnvelopeKeys(const Digest& randomized_password, const Nonce& envelope_nonce);

Digest MaskingKey(const Digest& randomized_password);

struct Stored {
  Envelope envelope;
  PublicKey client_public_key{};
  Digest masking_key{};
  Digest export_key{};
  ~Stored();
};
// Store with the envelope's nonce given; nothing on a DeriveKeyPairError.
std::optional<Stored> Store(const Digest& randomized_password, const PublicKey& server_public_key,
                            const std::optional<Bytes>& server_identity,
                            const std::optional<Bytes>& client_identity,
                            const Nonce& envelope_nonce);

struct Recovered {
  Scalar client_private_key{};
  tripledh::CleartextCredentials cleartext_credentials;
  Digest export_key{};
  ~Recovered();
};
// Recover; nothing on an EnvelopeRecoveryError.
std::optional<Recovered> Recover(const Digest& randomized_password,
                                 const PublicKey& server_public_key, const Envelope& envelope,
                                 const std::optional<Bytes>& server_identity,
                                 const std::optional<Bytes>& client_identity);

} // namespace qzr::protocol::opaque::envelope
