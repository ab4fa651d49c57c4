/*
 * Carries out OPAQUE registration and login over the OPRF, envelope and 3DH modules. The client
 * blinds a password, and the server evaluates it under a key derived per credential_identifier
 * from oprf_seed. The client finalizes the result into oprf_output, which RandomizedPassword
 * stretches into the key that Store and Recover use. At login, GenerateKE1 fills ClientState and
 * GenerateKE2 fills ServerState and masks the server key and envelope. GenerateKE3 then unmasks
 * them with that ClientState, and ServerFinish checks KE3 against ServerState.
 */
#include "device/protocol/opaque/Opaque.h"

#include <sodium.h>

#include <algorithm>

#include "device/protocol/opaque/Kdf.h"

namespace qzr::protocol::opaque {
namespace {

using Pad = Array<Npk + Envelope::kSize>;

// credential_response_pad = Expand(masking_key, masking_nonce |
// "CredentialResponsePad", Npk + Nn + Nm).
Pad CredentialResponsePad(const Digest& masking_key, const Nonce& masking_nonce) {
  // info = masking_nonce | "CredentialResponsePad"; the pad's Npk + Nn + Nm bytes exactly cover
  // the server key and the envelope it masks.
  Bytes info = ToBytes(masking_nonce);
  Append(info, std::string_view("CredentialResponsePad"));
  return Expand<Npk + Envelope::kSize>(masking_key, info);
}

// Xor with the same pad undoes itself, so the server masks and GenerateKE3 unmasks with this one
// function.
template <size_t N> void XorInto(Array<N>& out, const Array<N>& a, const Array<N>& b) {
  for (size_t i = 0; i < N; ++i) {
    out[i] = a[i] ^ b[i];
  }
}

// Needs the credential_identifier used at registration, so that DeriveOprfKey gives the same OPRF
// key and the client's finalized output matches the one its envelope was made with. Gives nothing
// when key derivation or BlindEvaluate fails.
std::optional<CredentialResponse>
CreateCredentialResponse(const CredentialRequest& request, const PublicKey& server_public_key,
                         const RegistrationRecord& record, const Bytes& credential_identifier,
                         const Digest& oprf_seed, const Nonce& masking_nonce) {
  const auto oprf_key = DeriveOprfKey(oprf_seed, credential_identifier);
  if (!oprf_key) {
    return std::nullopt;
  }
  const auto evaluated_element = oprf::BlindEvaluate(oprf_key->sk, request.blinded_message);
  if (!evaluated_element) {
    return std::nullopt;
  }
  // plain is server_public_key | envelope_nonce | auth_tag at offsets 0, Npk and Npk + Nn, the
  // layout GenerateKE3 copies back out.
  Pad plain{};
  std::copy(server_public_key.begin(), server_public_key.end(), plain.begin());
  std::copy(record.envelope.envelope_nonce.begin(), record.envelope.envelope_nonce.end(),
            plain.begin() + Npk);
  std::copy(record.envelope.auth_tag.begin(), record.envelope.auth_tag.end(),
            plain.begin() + Npk + Nn);
  CredentialResponse response{*evaluated_element, masking_nonce, {}};
  XorInto(response.masked_response, CredentialResponsePad(record.masking_key, masking_nonce),
          plain);
  return response;
}

// CreateCredentialRequest(password): the blind and the request.
std::optional<std::pair<CredentialRequest, Scalar>> CreateCredentialRequest(const Bytes& password,
                                                                            const Scalar& blind) {
  const auto blinded = oprf::Blind(password, blind);
  if (!blinded) {
    return std::nullopt; // InvalidInputError
  }
  return std::pair{CredentialRequest{blinded->blindedElement}, blinded->blind};
}

std::optional<Digest> OprfOutputToRandomizedPassword(const Bytes& password, const Scalar& blind,
                                                     const Element& evaluated_message,
                                                     const ksf::Ksf& ksf) {
  auto oprf_output = oprf::Finalize(password, blind, evaluated_message);
  if (!oprf_output) {
    return std::nullopt;
  }
  auto randomized_password = RandomizedPassword(*oprf_output, ksf);
  // oprf_output is zeroed once it has been folded into randomized_password, which the caller wipes
  // in turn.
  Wipe(*oprf_output);
  return randomized_password;
}

} // namespace

// Each destructor below zeroes the secret fields of its struct, so the objects returned in
// optionals and variants clear them when they go away.
ServerSetup::~ServerSetup() {
  Wipe(oprf_seed), Wipe(server_private_key);
}

ClientRegistration::~ClientRegistration() {
  Wipe(blind);
}

RegistrationResult::~RegistrationResult() {
  Wipe(export_key);
}

ClientState::~ClientState() {
  Wipe(password), Wipe(blind);
}

ClientFresh::~ClientFresh() {
  Wipe(blind), Wipe(client_keyshare_seed);
}

ClientFinish::~ClientFinish() {
  Wipe(session_key), Wipe(export_key);
}

ServerFresh::~ServerFresh() {
  Wipe(server_keyshare_seed);
}

std::optional<ServerSetup> ServerSetup::Generate() {
  // The seed is wiped before the failure check, so it is cleared on both paths; only the derived
  // pair is kept.
  Seed seed = Random<Nseed>();
  const auto keys = tripledh::DeriveDiffieHellmanKeyPair(seed);
  Wipe(seed);
  if (!keys) {
    return std::nullopt;
  }
  std::optional<ServerSetup> setup(std::in_place);
  setup->oprf_seed = Random<Nh>();
  setup->server_private_key = keys->sk;
  setup->server_public_key = keys->pk;
  return setup;
}

std::optional<oprf::KeyPair> DeriveOprfKey(const Digest& oprf_seed,
                                           const Bytes& credential_identifier) {
  // info = credential_identifier | "OprfKey"; the same identifier always gives the same key, and
  // different identifiers give different Expand inputs under one seed.
  Bytes info = credential_identifier;
  Append(info, std::string_view("OprfKey"));
  Seed seed = Expand<Nok>(oprf_seed, info);
  auto key = oprf::DeriveKeyPair(seed, "OPAQUE-DeriveKeyPair");
  Wipe(seed);
  return key;
}

// With the identity KSF the stretched output equals oprf_output, so ikm is that digest twice.
// Extract with an empty salt then gives the Nh-byte randomized_password. Gives nothing when
// Argon2id fails.
std::optional<Digest> RandomizedPassword(const Digest& oprf_output, const ksf::Ksf& ksf) {
  auto stretched_oprf_output = ksf::Stretch(ksf, oprf_output);
  if (!stretched_oprf_output) {
    return std::nullopt;
  }
  Bytes ikm = ToBytes(oprf_output);
  Append(ikm, *stretched_oprf_output);
  const Digest randomized_password = Extract({}, ikm);
  Wipe(ikm);
  Wipe(*stretched_oprf_output);
  return randomized_password;
}

std::optional<ClientRegistration> CreateRegistrationRequest(const Bytes& password) {
  // Draws a uniformly random ristretto255 scalar as the blind, then zeroes the local copy once the
  // result holds its own.
  Scalar blind{};
  crypto_core_ristretto255_scalar_random(blind.data());
  auto out = CreateRegistrationRequest(password, blind);
  Wipe(blind);
  return out;
}

std::optional<ClientRegistration> CreateRegistrationRequest(const Bytes& password,
                                                            const Scalar& blind) {
  const auto blinded = oprf::Blind(password, blind);
  if (!blinded) {
    return std::nullopt; // InvalidInputError
  }
  std::optional<ClientRegistration> out(std::in_place);
  out->request.blinded_message = blinded->blindedElement;
  out->blind = blinded->blind;
  return out;
}

std::optional<RegistrationResponse> CreateRegistrationResponse(const RegistrationRequest& request,
                                                               const PublicKey& server_public_key,
                                                               const Bytes& credential_identifier,
                                                               const Digest& oprf_seed) {
  // The OPRF key is derived per credential_identifier, so the same identifier must be given again
  // at login for GenerateKE2 to evaluate under the same key.
  const auto oprf_key = DeriveOprfKey(oprf_seed, credential_identifier);
  if (!oprf_key) {
    return std::nullopt;
  }
  const auto evaluated_element = oprf::BlindEvaluate(oprf_key->sk, request.blinded_message);
  if (!evaluated_element) {
    return std::nullopt;
  }
  return RegistrationResponse{*evaluated_element, server_public_key};
}

std::optional<RegistrationResult> FinalizeRegistrationRequest(const Bytes& password,
                                                              const Scalar& blind,
                                                              const RegistrationResponse& response,
                                                              const Identities& identities,
                                                              const ksf::Ksf& ksf) {
  return FinalizeRegistrationRequest(password, blind, response, identities, ksf, Random<Nn>());
}

std::optional<RegistrationResult>
FinalizeRegistrationRequest(const Bytes& password, const Scalar& blind,
                            const RegistrationResponse& response, const Identities& identities,
                            const ksf::Ksf& ksf, const Nonce& envelope_nonce) {
  // The server key from the response is checked before any work is done, since Store binds it into
  // the envelope.
  if (!oprf::IsValidElement(response.server_public_key)) {
    return std::nullopt;
  }
  auto randomized_password =
      OprfOutputToRandomizedPassword(password, blind, response.evaluated_message, ksf);
  if (!randomized_password) {
    return std::nullopt;
  }
  const auto stored =
      envelope::Store(*randomized_password, response.server_public_key, identities.server_identity,
                      identities.client_identity, envelope_nonce);
  // randomized_password is zeroed before the result is checked, so it is cleared whether or not
  // Store succeeded.
  Wipe(*randomized_password);
  if (!stored) {
    return std::nullopt;
  }
  std::optional<RegistrationResult> result(std::in_place);
  result->record = {stored->client_public_key, stored->masking_key, stored->envelope};
  result->export_key = stored->export_key;
  return result;
}

std::optional<KE1> GenerateKE1(ClientState& state, const Bytes& password) {
  ClientFresh fresh;
  crypto_core_ristretto255_scalar_random(fresh.blind.data());
  fresh.client_nonce = Random<Nn>();
  fresh.client_keyshare_seed = Random<Nseed>();
  return GenerateKE1(state, password, fresh);
}

std::optional<KE1> GenerateKE1(ClientState& state, const Bytes& password,
                               const ClientFresh& fresh) {
  auto request = CreateCredentialRequest(password, fresh.blind);
  if (!request) {
    return std::nullopt;
  }
  // State is only written once the request succeeds; the password copy is kept because GenerateKE3
  // finalizes the OPRF with it.
  state.password = password;
  state.blind = request->second;
  Wipe(request->second);
  // client_ake_state is filled here, and GenerateKE3 reads it back from the same ClientState.
  return tripledh::AuthClientStart(state.client_ake_state, request->first, fresh.client_nonce,
                                   fresh.client_keyshare_seed);
}

std::variant<ClientFinish, ClientError> GenerateKE3(const ClientState& state, const Bytes& context,
                                                    const Identities& identities, const KE2& ke2,
                                                    const ksf::Ksf& ksf) {
  // RecoverCredentials.
  const CredentialResponse& response = ke2.credential_response;
  // An invalid evaluated element is reported as DeserializeError, and so is a failing KSF just
  // below.
  if (!oprf::IsValidElement(response.evaluated_message)) {
    return ClientError::DeserializeError;
  }
  auto randomized_password =
      OprfOutputToRandomizedPassword(state.password, state.blind, response.evaluated_message, ksf);
  if (!randomized_password) {
    return ClientError::DeserializeError;
  }
  // masking_key is re-derived from the password. With a wrong password the pad differs and the
  // unmasked key and envelope come out as unrelated bytes, so a wrong password is reported by
  // Recover.
  Digest masking_key = envelope::MaskingKey(*randomized_password);
  Pad plain{};
  XorInto(plain, CredentialResponsePad(masking_key, response.masking_nonce),
          response.masked_response);
  Wipe(masking_key);
  PublicKey server_public_key{};
  Envelope envelope;
  // The offsets mirror the layout built in CreateCredentialResponse: Npk bytes of key, Nn of nonce
  // and Nm of tag.
  std::copy_n(plain.begin(), Npk, server_public_key.begin());
  std::copy_n(plain.begin() + Npk, Nn, envelope.envelope_nonce.begin());
  std::copy_n(plain.begin() + Npk + Nn, Nm, envelope.auth_tag.begin());
  const auto recovered = envelope::Recover(*randomized_password, server_public_key, envelope,
                                           identities.server_identity, identities.client_identity);
  Wipe(*randomized_password);
  if (!recovered) {
    return ClientError::EnvelopeRecoveryError;
  }
  // Any failure of the 3DH finalization is reported as ServerAuthenticationError.
  const auto final = tripledh::AuthClientFinalize(state.client_ake_state, context,
                                                  recovered->cleartext_credentials,
                                                  recovered->client_private_key, ke2);
  if (!final) {
    return ClientError::ServerAuthenticationError;
  }
  std::variant<ClientFinish, ClientError> out(std::in_place_type<ClientFinish>);
  auto& finish = std::get<ClientFinish>(out);
  finish.ke3 = final->ke3;
  finish.session_key = final->session_key;
  finish.export_key = recovered->export_key;
  return out;
}

std::optional<KE2> GenerateKE2(ServerState& state, const Bytes& context,
                               const Identities& identities, const ServerSetup& setup,
                               const RegistrationRecord& record, const Bytes& credential_identifier,
                               const KE1& ke1) {
  ServerFresh fresh;
  fresh.masking_nonce = Random<Nn>();
  fresh.server_nonce = Random<Nn>();
  fresh.server_keyshare_seed = Random<Nseed>();
  return GenerateKE2(state, context, identities, setup, record, credential_identifier, ke1, fresh);
}

std::optional<KE2> GenerateKE2(ServerState& state, const Bytes& context,
                               const Identities& identities, const ServerSetup& setup,
                               const RegistrationRecord& record, const Bytes& credential_identifier,
                               const KE1& ke1, const ServerFresh& fresh) {
  // The credential response is made first because AuthServerRespond takes it as an input alongside
  // KE1.
  const auto credential_response =
      CreateCredentialResponse(ke1.credential_request, setup.server_public_key, record,
                               credential_identifier, setup.oprf_seed, fresh.masking_nonce);
  if (!credential_response) {
    return std::nullopt;
  }
  // Built from the setup's server key and the record's client key, so with a FakeRecord the server
  // runs the same steps as for a registered client.
  const auto cleartext_credentials =
      tripledh::CreateCleartextCredentials(setup.server_public_key, record.client_public_key,
                                           identities.server_identity, identities.client_identity);
  const auto auth_response = tripledh::AuthServerRespond(
      state.server_ake_state, context, cleartext_credentials, setup.server_private_key,
      record.client_public_key, ke1, *credential_response, fresh.server_nonce,
      fresh.server_keyshare_seed);
  if (!auth_response) {
    return std::nullopt;
  }
  return KE2{*credential_response, *auth_response};
}

// Needs the ServerState that GenerateKE2 filled for this login; gives the session key, or nothing
// when AuthServerFinalize rejects KE3.
std::optional<Prk> ServerFinish(const ServerState& state, const KE3& ke3) {
  return tripledh::AuthServerFinalize(state.server_ake_state, ke3);
}

RegistrationRecord FakeRecord() {
  // The public key comes from a random scalar, so it is a real group element like a registered
  // key; the scalar is then wiped and kept nowhere.
  Scalar fake_private_key{};
  crypto_core_ristretto255_scalar_random(fake_private_key.data());
  RegistrationRecord record;
  record.client_public_key = oprf::ScalarMultGen(fake_private_key);
  Wipe(fake_private_key);
  // A random masking_key makes the pad over the zero envelope unpredictable without it.
  record.masking_key = Random<Nh>();
  return record; // the envelope stays zeros
}

} // namespace qzr::protocol::opaque
