/*
 * Writes each message as the plain concatenation of its fixed-size fields, and reads it back.
 * Serialize appends fields in RFC order, handling nested messages through their own Serialize.
 * Deserialize checks the whole input length against the message's kSize, then copies the fields
 * out in the same order with a Reader, so a change to any field order must be made on both sides.
 * There are no length prefixes, so the sizes alone delimit the fields.
 */
#include "device/protocol/opaque/Messages.h"

#include <algorithm>

namespace qzr::protocol::opaque {
namespace {

// Reads fixed-size parts in order.
class Reader {
public:
  // Reader has no bounds of its own: it advances a raw pointer by each field's size and relies on
  // ReadExactly having matched the total length first.
  explicit Reader(const uint8_t* data) : data_(data) {}
  template <size_t N> void Read(Array<N>& out) {
    std::copy_n(data_, N, out.begin());
    data_ += N;
  }
  // The built-in comma operator sequences the reads left to right, which gives the wire order.
  void Read(Envelope& out) { Read(out.envelope_nonce), Read(out.auth_tag); }
  void Read(CredentialResponse& out) {
    Read(out.evaluated_message), Read(out.masking_nonce), Read(out.masked_response);
  }
  void Read(AuthResponse& out) {
    Read(out.server_nonce), Read(out.server_public_keyshare), Read(out.server_mac);
  }

private:
  const uint8_t* data_;
};

template <typename T, typename Fill>
std::optional<T> ReadExactly(const uint8_t* data, size_t size, Fill fill) {
  // A size that differs in either direction yields nothing, so no prefix or trailing bytes are
  // allowed; for KE3, only exactly Nm bytes pass.
  if (size != T::kSize) {
    return std::nullopt;
  }
  T value;
  Reader reader(data);
  fill(reader, value);
  return value;
}

} // namespace

void Serialize(Bytes& out, const Envelope& value) {
  Append(out, value.envelope_nonce);
  Append(out, value.auth_tag);
}

void Serialize(Bytes& out, const RegistrationRequest& value) {
  Append(out, value.blinded_message);
}

void Serialize(Bytes& out, const RegistrationResponse& value) {
  Append(out, value.evaluated_message);
  Append(out, value.server_public_key);
}

void Serialize(Bytes& out, const RegistrationRecord& value) {
  Append(out, value.client_public_key);
  Append(out, value.masking_key);
  Serialize(out, value.envelope);
}

void Serialize(Bytes& out, const CredentialRequest& value) {
  Append(out, value.blinded_message);
}

void Serialize(Bytes& out, const CredentialResponse& value) {
  Append(out, value.evaluated_message);
  Append(out, value.masking_nonce);
  Append(out, value.masked_response);
}

void Serialize(Bytes& out, const AuthRequest& value) {
  Append(out, value.client_nonce);
  Append(out, value.client_public_keyshare);
}

void Serialize(Bytes& out, const KE1& value) {
  Serialize(out, value.credential_request);
  Serialize(out, value.auth_request);
}

void Serialize(Bytes& out, const AuthResponse& value) {
  Append(out, value.server_nonce);
  Append(out, value.server_public_keyshare);
  Append(out, value.server_mac);
}

void Serialize(Bytes& out, const KE2& value) {
  Serialize(out, value.credential_response);
  Serialize(out, value.auth_response);
}

void Serialize(Bytes& out, const KE3& value) {
  Append(out, value.client_mac);
}

template <> std::optional<RegistrationRequest> Deserialize(const uint8_t* data, size_t size) {
  return ReadExactly<RegistrationRequest>(
      data, size, [](Reader& in, RegistrationRequest& v) { in.Read(v.blinded_message); });
}

template <> std::optional<RegistrationResponse> Deserialize(const uint8_t* data, size_t size) {
  return ReadExactly<RegistrationResponse>(data, size, [](Reader& in, RegistrationResponse& v) {
    in.Read(v.evaluated_message), in.Read(v.server_public_key);
  });
}

template <> std::optional<RegistrationRecord> Deserialize(const uint8_t* data, size_t size) {
  return ReadExactly<RegistrationRecord>(data, size, [](Reader& in, RegistrationRecord& v) {
    in.Read(v.client_public_key), in.Read(v.masking_key), in.Read(v.envelope);
  });
}

// KE1 is read field by field, in the order Serialize(KE1) writes them: credential_request, then
// auth_request.
template <> std::optional<KE1> Deserialize(const uint8_t* data, size_t size) {
  return ReadExactly<KE1>(data, size, [](Reader& in, KE1& v) {
    in.Read(v.credential_request.blinded_message), in.Read(v.auth_request.client_nonce),
        in.Read(v.auth_request.client_public_keyshare);
  });
}

// KE2 reuses the nested Read overloads, so the credential response comes before the auth response,
// as Serialize(KE2) writes them.
template <> std::optional<KE2> Deserialize(const uint8_t* data, size_t size) {
  return ReadExactly<KE2>(data, size, [](Reader& in, KE2& v) {
    in.Read(v.credential_response), in.Read(v.auth_response);
  });
}

template <> std::optional<KE3> Deserialize(const uint8_t* data, size_t size) {
  return ReadExactly<KE3>(data, size, [](Reader& in, KE3& v) { in.Read(v.client_mac); });
}

} // namespace qzr::protocol::opaque
