#pragma once

#include <optional>

#include "device/protocol/opaque/Messages.h"
#include "device/protocol/opaque/Oprf.h"

// OPAQUE-3DH's authenticated key exchange on ristretto255 (RFC 9807,
// section 6.4): the key pairs, the preamble, the key schedule and the
// client's and server's halves of the exchange.
namespace qzr::protocol::opaque::tripledh {

using KeyPair = oprf::KeyPair;

// DeriveDiffieHellmanKeyPair(seed); nothing on a DeriveKeyPairError.
std::optional<KeyPair> DeriveDiffieHellmanKeyPair(const Seed& seed);
// DiffieHellman(k, B); nothing when B is not a valid element.
std::optional<Element> DiffieHellman(const Scalar& k, const PublicKey& B);

// CleartextCredentials, with the identities already defaulted to the public
// keys.
struct CleartextCredentials {
  PublicKey server_public_key{};
  Bytes server_identity;
  Bytes client_identity;
};
CleartextCredentials CreateCleartextCredentials(const PublicKey& server_public_key,
                                                const PublicKey& client_public_key,
                                                const std::optional<Bytes>& server_identity,
                                                const std::optional<Bytes>& client_identity);
// The credentials as the envelope's auth_tag covers them.
Bytes SerializeCleartextCredentials(const CleartextCredentials& credentials);

Bytes Preamble(const Bytes& context, const Bytes& client_identity, const KE1& ke1,
               const Bytes& server_identity, const CredentialResponse& credential_response,
               const Nonce& server_nonce, const PublicKey& server_public_keyshare);

// DeriveKeys(ikm, preamble), with the handshake secret it goes through.
struct Keys {
  Prk handshake_secret{};
  MacTag Km2{}; // server_mac_key
  MacTag Km3{}; // client_mac_key
  Prk session_key{};
  ~Keys();
};
Keys DeriveKeys(const Bytes& ikm, const Bytes& preamble);

struct ClientAkeState {
  Scalar client_secret{};
  KE1 ke1;
  ~ClientAkeState();
};

struct ServerAkeState {
  MacTag expected_client_mac{};
  Prk session_key{};
  ~ServerAkeState();
};

// AuthClientStart with the client's fresh values given.
std::optional<KE1> AuthClientStart(ClientAkeState& state,
                                   const CredentialRequest& credential_request,
                                   const Nonce& client_nonce, const Seed& client_keyshare_seed);

struct ClientFinal {
  KE3 ke3;
  Prk session_key{};
  ~ClientFinal();
};
// AuthClientFinalize; nothing on a ServerAuthenticationError.
std::optional<ClientFinal> AuthClientFinalize(const ClientAkeState& state, const Bytes& context,
                                              const CleartextCredentials& cleartext_credentials,
                                              const Scalar& client_private_key, const KE2& ke2);

// AuthServerRespond with the server's fresh values given.
std::optional<AuthResponse> AuthServerRespond(ServerAkeState& state, const Bytes& context,
                                              const CleartextCredentials& cleartext_credentials,
                                              const Scalar& server_private_key,
                                              const PublicKey& client_public_key, const KE1& ke1,
                                              const CredentialResponse& credential_response,
                                              const Nonce& server_nonce,
                                              const Seed& server_keyshare_seed);

// AuthServerFinalize: the session key when ke3 is valid.
std::optional<Prk> AuthServerFinalize(const ServerAkeState& state, const KE3& ke3);

} // namespace qzr::protocol::opaque::tripledh
