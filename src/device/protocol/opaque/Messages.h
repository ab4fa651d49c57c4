/*
 * Declares the OPAQUE message structs, each a set of fixed-size arrays sized by Suite.h's
 * constants, with a kSize giving the wire length. kSize must equal the sum of the field sizes in
 * the order Serialize writes them, because Deserialize accepts an input only when its length
 * equals kSize. The generic Serialize and Deserialize templates wrap the per-type overloads and
 * specializations in Messages.cpp.
 */
#pragma once

#include <optional>

#include "device/protocol/opaque/Suite.h"

// The messages of registration and login (RFC 9807, sections 4.1.1, 5.1,
// 6.1 and 6.3.1), with their fixed-size wire forms. Member names are the
// RFC's.
namespace qzr::protocol::opaque {

struct Envelope {
  Nonce envelope_nonce{};
  MacTag auth_tag{};
  static constexpr size_t kSize = Nn + Nm;
};

struct RegistrationRequest {
  Element blinded_message{};
  static constexpr size_t kSize = Noe;
};

struct RegistrationResponse {
  Element evaluated_message{};
  PublicKey server_public_key{};
  static constexpr size_t kSize = Noe + Npk;
};

struct RegistrationRecord {
  PublicKey client_public_key{};
  Digest masking_key{};
  Envelope envelope;
  static constexpr size_t kSize = Npk + Nh + Envelope::kSize;
};

struct CredentialRequest {
  Element blinded_message{};
  static constexpr size_t kSize = Noe;
};

struct CredentialResponse {
  Element evaluated_message{};
  Nonce masking_nonce{};
  // Npk + Nn + Nm bytes: the server public key, envelope nonce and auth tag, xored with a pad
  // derived from masking_key.
  Array<Npk + Nn + Nm> masked_response{};
  // Noe for the evaluated element and Nn for masking_nonce, then the length of masked_response.
  static constexpr size_t kSize = Noe + Nn + Npk + Nn + Nm;
};

struct AuthRequest {
  Nonce client_nonce{};
  PublicKey client_public_keyshare{};
  static constexpr size_t kSize = Nn + Npk;
};

struct KE1 {
  CredentialRequest credential_request;
  AuthRequest auth_request;
  static constexpr size_t kSize = CredentialRequest::kSize + AuthRequest::kSize;
};

struct AuthResponse {
  Nonce server_nonce{};
  PublicKey server_public_keyshare{};
  MacTag server_mac{};
  static constexpr size_t kSize = Nn + Npk + Nm;
};

struct KE2 {
  CredentialResponse credential_response;
  AuthResponse auth_response;
  static constexpr size_t kSize = CredentialResponse::kSize + AuthResponse::kSize;
};

struct KE3 {
  MacTag client_mac{};
  static constexpr size_t kSize = Nm;
};

// The wire form of each message, and back; Deserialize gives nothing when
// the size is not the message's. Element validity is checked where an
// element is used.
void Serialize(Bytes& out, const Envelope& value);
void Serialize(Bytes& out, const RegistrationRequest& value);
void Serialize(Bytes& out, const RegistrationResponse& value);
void Serialize(Bytes& out, const RegistrationRecord& value);
void Serialize(Bytes& out, const CredentialRequest& value);
void Serialize(Bytes& out, const CredentialResponse& value);
void Serialize(Bytes& out, const AuthRequest& value);
void Serialize(Bytes& out, const KE1& value);
void Serialize(Bytes& out, const AuthResponse& value);
void Serialize(Bytes& out, const KE2& value);
void Serialize(Bytes& out, const KE3& value);

// Builds a fresh buffer; the overloads above append, so several messages can also be written into
// one buffer.
template <typename T> Bytes Serialize(const T& value) {
  Bytes out;
  Serialize(out, value);
  return out;
}

// Specialized in Messages.cpp for RegistrationRequest, RegistrationResponse, RegistrationRecord,
// KE1, KE2 and KE3.
template <typename T> std::optional<T> Deserialize(const uint8_t* data, size_t size);
template <typename T> std::optional<T> Deserialize(const Bytes& bytes) {
  return Deserialize<T>(bytes.data(), bytes.size());
}

} // namespace qzr::protocol::opaque
