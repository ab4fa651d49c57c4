// The OPAQUE module against RFC 9807's test vectors for ristretto255-SHA512
// (every value the RFC lists), then the ways a login must fail.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>
#include <functional>

#include "OpaqueVectors.h"
#include "device/protocol/opaque/Kdf.h"
#include "device/protocol/opaque/Opaque.h"

namespace {

using namespace qzr::protocol::opaque;
using opaque_vectors::kFakeVectors;
using opaque_vectors::kRealVectors;

Bytes FromHex(const char* hex) {
  Bytes out(std::strlen(hex) / 2);
  size_t written = 0;
  EXPECT_EQ(
      sodium_hex2bin(out.data(), out.size(), hex, std::strlen(hex), nullptr, &written, nullptr), 0);
  out.resize(written);
  return out;
}

template <size_t N> Array<N> ArrayFromHex(const char* hex) {
  const Bytes bytes = FromHex(hex);
  Array<N> out{};
  EXPECT_EQ(bytes.size(), N) << hex;
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

std::string Hex(const Bytes& bytes) {
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}
template <size_t N> std::string Hex(const Array<N>& bytes) {
  return Hex(ToBytes(bytes));
}
template <typename T> std::string HexOf(const T& message) {
  return Hex(Serialize(message));
}

std::optional<Bytes> OptionalHex(const char* hex) {
  return hex == nullptr ? std::nullopt : std::optional<Bytes>(FromHex(hex));
}

ServerSetup SetupOf(const char* oprf_seed, const char* server_private_key,
                    const char* server_public_key) {
  ServerSetup setup;
  setup.oprf_seed = ArrayFromHex<Nh>(oprf_seed);
  setup.server_private_key = ArrayFromHex<Nsk>(server_private_key);
  setup.server_public_key = ArrayFromHex<Npk>(server_public_key);
  return setup;
}

class OpaqueTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(OpaqueTest, RegistrationAndLoginGiveEveryValueOfTheRealVectors) {
  for (const auto& v : kRealVectors) {
    SCOPED_TRACE(v.name);
    const Bytes password = FromHex(v.password);
    const Bytes credential_identifier = FromHex(v.credential_identifier);
    const Identities identities{OptionalHex(v.server_identity), OptionalHex(v.client_identity)};
    const ServerSetup setup = SetupOf(v.oprf_seed, v.server_private_key, v.server_public_key);
    const Bytes context = FromHex(opaque_vectors::kContext);
    const auto identity = ksf::Ksf::Identity();

    // Registration.
    const auto oprf_key = DeriveOprfKey(setup.oprf_seed, credential_identifier);
    ASSERT_TRUE(oprf_key);
    EXPECT_EQ(Hex(oprf_key->sk), v.oprf_key);
    const auto registration =
        CreateRegistrationRequest(password, ArrayFromHex<Nsk>(v.blind_registration));
    ASSERT_TRUE(registration);
    EXPECT_EQ(HexOf(registration->request), v.registration_request);
    const auto response = CreateRegistrationResponse(registration->request, setup.server_public_key,
                                                     credential_identifier, setup.oprf_seed);
    ASSERT_TRUE(response);
    EXPECT_EQ(HexOf(*response), v.registration_response);
    const auto oprf_output =
        oprf::Finalize(password, registration->blind, response->evaluated_message);
    ASSERT_TRUE(oprf_output);
    const auto randomized_password = RandomizedPassword(*oprf_output, identity);
    ASSERT_TRUE(randomized_password);
    EXPECT_EQ(Hex(*randomized_password), v.randomized_password);
    const auto envelope_nonce = ArrayFromHex<Nn>(v.envelope_nonce);
    EXPECT_EQ(Hex(envelope::DeriveEnvelopeKeys(*randomized_password, envelope_nonce).auth_key),
              v.auth_key);
    const auto result = FinalizeRegistrationRequest(password, registration->blind, *response,
                                                    identities, identity, envelope_nonce);
    ASSERT_TRUE(result);
    EXPECT_EQ(HexOf(result->record), v.registration_upload);
    EXPECT_EQ(HexOf(result->record.envelope), v.envelope);
    EXPECT_EQ(Hex(result->record.client_public_key), v.client_public_key);
    EXPECT_EQ(Hex(result->export_key), v.export_key);

    // Login.
    ClientState client;
    ClientFresh clientFresh;
    clientFresh.blind = ArrayFromHex<Nsk>(v.blind_login);
    clientFresh.client_nonce = ArrayFromHex<Nn>(v.client_nonce);
    clientFresh.client_keyshare_seed = ArrayFromHex<Nseed>(v.client_keyshare_seed);
    const auto ke1 = GenerateKE1(client, password, clientFresh);
    ASSERT_TRUE(ke1);
    EXPECT_EQ(HexOf(*ke1), v.KE1);
    ServerState server;
    ServerFresh serverFresh;
    serverFresh.masking_nonce = ArrayFromHex<Nn>(v.masking_nonce);
    serverFresh.server_nonce = ArrayFromHex<Nn>(v.server_nonce);
    serverFresh.server_keyshare_seed = ArrayFromHex<Nseed>(v.server_keyshare_seed);
    const auto ke2 = GenerateKE2(server, context, identities, setup, result->record,
                                 credential_identifier, *ke1, serverFresh);
    ASSERT_TRUE(ke2);
    EXPECT_EQ(HexOf(*ke2), v.KE2);
    const auto finish = GenerateKE3(client, context, identities, *ke2, identity);
    ASSERT_TRUE(std::holds_alternative<ClientFinish>(finish));
    const auto& done = std::get<ClientFinish>(finish);
    EXPECT_EQ(HexOf(done.ke3), v.KE3);
    EXPECT_EQ(Hex(done.session_key), v.session_key);
    EXPECT_EQ(Hex(done.export_key), v.export_key);
    const auto server_session_key = ServerFinish(server, done.ke3);
    ASSERT_TRUE(server_session_key);
    EXPECT_EQ(Hex(*server_session_key), v.session_key);

    // The key schedule's own values, from the vector's keys.
    const auto server_keyshare =
        tripledh::DeriveDiffieHellmanKeyPair(serverFresh.server_keyshare_seed);
    ASSERT_TRUE(server_keyshare);
    const PublicKey& client_public_keyshare = ke1->auth_request.client_public_keyshare;
    Bytes ikm;
    for (const auto& [k, b] : {std::pair{&server_keyshare->sk, &client_public_keyshare},
                               {&setup.server_private_key, &client_public_keyshare},
                               {&server_keyshare->sk, &result->record.client_public_key}}) {
      Append(ikm, *tripledh::DiffieHellman(*k, *b));
    }
    const auto credentials = tripledh::CreateCleartextCredentials(
        setup.server_public_key, result->record.client_public_key, identities.server_identity,
        identities.client_identity);
    const Bytes preamble =
        tripledh::Preamble(context, credentials.client_identity, *ke1, credentials.server_identity,
                           ke2->credential_response, serverFresh.server_nonce, server_keyshare->pk);
    const tripledh::Keys keys = tripledh::DeriveKeys(ikm, preamble);
    EXPECT_EQ(Hex(keys.handshake_secret), v.handshake_secret);
    EXPECT_EQ(Hex(keys.Km2), v.server_mac_key);
    EXPECT_EQ(Hex(keys.Km3), v.client_mac_key);
  }
}

TEST_F(OpaqueTest, AnUnregisteredClientGetsTheFakeVectorsResponse) {
  for (const auto& v : kFakeVectors) {
    SCOPED_TRACE(v.name);
    const ServerSetup setup = SetupOf(v.oprf_seed, v.server_private_key, v.server_public_key);
    RegistrationRecord fake;
    fake.client_public_key = ArrayFromHex<Npk>(v.client_public_key);
    fake.masking_key = ArrayFromHex<Nh>(v.masking_key);
    const auto ke1 = Deserialize<KE1>(FromHex(v.KE1));
    ASSERT_TRUE(ke1);
    ServerState server;
    ServerFresh fresh;
    fresh.masking_nonce = ArrayFromHex<Nn>(v.masking_nonce);
    fresh.server_nonce = ArrayFromHex<Nn>(v.server_nonce);
    fresh.server_keyshare_seed = ArrayFromHex<Nseed>(v.server_keyshare_seed);
    const auto ke2 = GenerateKE2(server, FromHex(opaque_vectors::kContext),
                                 {OptionalHex(v.server_identity), OptionalHex(v.client_identity)},
                                 setup, fake, FromHex(v.credential_identifier), *ke1, fresh);
    ASSERT_TRUE(ke2);
    EXPECT_EQ(HexOf(*ke2), v.KE2);
  }
}

// A fresh registration and login with Argon2id; each case breaks one thing.
TEST_F(OpaqueTest, OnlyTheRightPasswordAndTheRegisteredServerCompleteALogin) {
  const auto cheap = ksf::Ksf::Argon2id({2, 8 * 1024});
  const Bytes credential_identifier = ToBytes("account");
  const Bytes context = ToBytes("test");
  const auto setup = ServerSetup::Generate();
  ASSERT_TRUE(setup);
  const Bytes password = ToBytes("admin");
  const auto registration = CreateRegistrationRequest(password);
  ASSERT_TRUE(registration);
  const auto response = CreateRegistrationResponse(registration->request, setup->server_public_key,
                                                   credential_identifier, setup->oprf_seed);
  ASSERT_TRUE(response);
  const auto result =
      FinalizeRegistrationRequest(password, registration->blind, *response, {}, cheap);
  ASSERT_TRUE(result);

  const auto other = ServerSetup::Generate();
  const struct {
    const char* name;
    const char* password;
    const ServerSetup* server;
    ksf::Ksf ksf;
    std::function<void(KE2&)> tamper;
    std::optional<ClientError> expected;
  } cases[] = {
      {"right", "admin", &*setup, cheap, [](KE2&) {}, std::nullopt},
      {"wrong password", "admln", &*setup, cheap, [](KE2&) {}, ClientError::EnvelopeRecoveryError},
      {"other cost", "admin", &*setup, ksf::Ksf::Argon2id({3, 8 * 1024}), [](KE2&) {},
       ClientError::EnvelopeRecoveryError},
      {"server without the OPRF key", "admin", &*other, cheap, [](KE2&) {},
       ClientError::EnvelopeRecoveryError},
      {"forged server_mac", "admin", &*setup, cheap,
       [](KE2& ke2) { ke2.auth_response.server_mac[3] ^= 1; },
       ClientError::ServerAuthenticationError},
      {"identity as evaluated_message", "admin", &*setup, cheap,
       [](KE2& ke2) { ke2.credential_response.evaluated_message.fill(0); },
       ClientError::DeserializeError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientState client;
    const auto ke1 = GenerateKE1(client, ToBytes(c.password));
    ASSERT_TRUE(ke1);
    ServerState server;
    auto ke2 =
        GenerateKE2(server, context, {}, *c.server, result->record, credential_identifier, *ke1);
    ASSERT_TRUE(ke2);
    c.tamper(*ke2);
    const auto finish = GenerateKE3(client, context, {}, *ke2, c.ksf);
    if (c.expected) {
      ASSERT_TRUE(std::holds_alternative<ClientError>(finish));
      EXPECT_EQ(std::get<ClientError>(finish), *c.expected);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ClientFinish>(finish));
    KE3 ke3 = std::get<ClientFinish>(finish).ke3;
    EXPECT_TRUE(ServerFinish(server, ke3));
    ke3.client_mac[0] ^= 1;
    EXPECT_FALSE(ServerFinish(server, ke3));
  }
}

TEST_F(OpaqueTest, TheServerRefusesTheIdentityAndMisSizedMessages) {
  const auto setup = ServerSetup::Generate();
  ASSERT_TRUE(setup);
  KE1 ke1;
  ServerState server;
  EXPECT_FALSE(GenerateKE2(server, {}, {}, *setup, FakeRecord(), ToBytes("a"), ke1));
  EXPECT_FALSE(Deserialize<KE1>(Bytes(KE1::kSize - 1)));
  EXPECT_FALSE(Deserialize<KE3>(Bytes(KE3::kSize + 1)));
  EXPECT_TRUE(Deserialize<KE2>(Bytes(KE2::kSize)));
}

} // namespace
