#pragma once

#include <optional>
#include <variant>

#include "device/protocol/opaque/Envelope.h"
#include "device/protocol/opaque/Ksf.h"
#include "device/protocol/opaque/Messages.h"
#include "device/protocol/opaque/TripleDh.h"

// OPAQUE-3DH, RFC 9807: registration (sections 5.2.1 to 5.2.3) and the
// login (6.2 and 6.3), with the configuration of Suite.h. Every function
// that draws fresh values has a form that takes them, for the RFC's test
// vectors; the plain form draws them.
namespace qzr::protocol::opaque {

// What the server keeps for all its clients (here: one camera).
struct ServerSetup {
  Digest oprf_seed{};
  Scalar server_private_key{};
  PublicKey server_public_key{};
  ~ServerSetup();
  // A fresh seed and key pair; nothing when key derivation fails.
  static std::optional<ServerSetup> Generate();
};

// oprf_key for a credential: DeriveKeyPair(Expand(oprf_seed,
// credential_identifier | "OprfKey", Nok), "OPAQUE-DeriveKeyPair").
std::optional<oprf::KeyPair> DeriveOprfKey(const Digest& oprf_seed,
                                           const Bytes& credential_identifier);

// randomized_password = Extract("", oprf_output | Stretch(oprf_output)).
std::optional<Digest> RandomizedPassword(const Digest& oprf_output, const ksf::Ksf& ksf);

// Registration.
struct ClientRegistration {
  RegistrationRequest request;
  Scalar blind{};
  ~ClientRegistration();
};
std::optional<ClientRegistration> CreateRegistrationRequest(const Bytes& password);
std::optional<ClientRegistration> CreateRegistrationRequest(const Bytes& password,
                                                            const Scalar& blind);

std::optional<RegistrationResponse> CreateRegistrationResponse(const RegistrationRequest& request,
                                                               const PublicKey& server_public_key,
                                                               const Bytes& credential_identifier,
                                                               const Digest& oprf_seed);

struct RegistrationResult {
  RegistrationRecord record;
  Digest export_key{};
  ~RegistrationResult();
};
struct Identities {
  std::optional<Bytes> server_identity;
  std::optional<Bytes> client_identity;
};
std::optional<RegistrationResult> FinalizeRegistrationRequest(const Bytes& password,
                                                              const Scalar& blind,
                                                              const RegistrationResponse& response,
                                                              const Identities& identities,
                                                              const ksf::Ksf& ksf);
std::optional<RegistrationResult>
FinalizeRegistrationRequest(const Bytes& password, const Scalar& blind,
                            const RegistrationResponse& response, const Identities& identities,
                            const ksf::Ksf& ksf, const Nonce& envelope_nonce);

// The login, client side.
struct ClientState {
  Bytes password;
  Scalar blind{};
  tripledh::ClientAkeState client_ake_state;
  ~ClientState();
};
struct ClientFresh {
  Scalar blind{};
  Nonce client_nonce{};
  Seed client_keyshare_seed{};
  ~ClientFresh();
};
std::optional<KE1> GenerateKE1(ClientState& state, const Bytes& password);
std::optional<KE1> GenerateKE1(ClientState& state, const Bytes& password, const ClientFresh& fresh);

// Why GenerateKE3 failed: the camera's message is not valid, the envelope
// did not open (a wrong password, or not the server the record was made
// with), or the server did not prove its key.
enum class ClientError { DeserializeError, EnvelopeRecoveryError, ServerAuthenticationError };
struct ClientFinish {
  KE3 ke3;
  Prk session_key{};
  Digest export_key{};
  ~ClientFinish();
};
std::variant<ClientFinish, ClientError> GenerateKE3(const ClientState& state, const Bytes& context,
                                                    const Identities& identities, const KE2& ke2,
                                                    const ksf::Ksf& ksf);

// The login, server side.
struct ServerState {
  tripledh::ServerAkeState server_ake_state;
};
struct ServerFresh {
  Nonce masking_nonce{};
  Nonce server_nonce{};
  Seed server_keyshare_seed{};
  ~ServerFresh();
};
// GenerateKE2 for a registered client, or, with a fake record (see
// FakeRecord), for one that is not.
std::optional<KE2> GenerateKE2(ServerState& state, const Bytes& context,
                               const Identities& identities, const ServerSetup& setup,
                               const RegistrationRecord& record, const Bytes& credential_identifier,
                               const KE1& ke1);
std::optional<KE2> GenerateKE2(ServerState& state, const Bytes& context,
                               const Identities& identities, const ServerSetup& setup,
                               const RegistrationRecord& record, const Bytes& credential_identifier,
                               const KE1& ke1, const ServerFresh& fresh);
std::optional<Prk> ServerFinish(const ServerState& state, const KE3& ke3);

// A record for an unregistered client (section 6.3.2.2): a random public
// key and masking_key, and an envelope of zeros.
RegistrationRecord FakeRecord();

} // namespace qzr::protocol::opaque
