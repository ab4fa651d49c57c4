#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// OPAQUE-3DH (RFC 9807) with the ristretto255-SHA512 configuration: the
// OPRF of RFC 9497 on ristretto255 with SHA-512, HKDF-SHA512, HMAC-SHA512,
// SHA-512 and 3DH on ristretto255. The sizes and value types below carry
// the RFC's names.
namespace qzr::protocol::opaque {

inline constexpr size_t Nh = 64;    // Hash output
inline constexpr size_t Nm = 64;    // MAC output
inline constexpr size_t Nx = 64;    // Extract output
inline constexpr size_t Npk = 32;   // public key
inline constexpr size_t Nsk = 32;   // private key
inline constexpr size_t Noe = 32;   // serialized OPRF element
inline constexpr size_t Nok = 32;   // OPRF private key
inline constexpr size_t Nn = 32;    // nonce
inline constexpr size_t Nseed = 32; // seed

using Bytes = std::vector<uint8_t>;
template <size_t N> using Array = std::array<uint8_t, N>;

using Element = Array<Noe>; // a serialized ristretto255 element
using Scalar = Array<Nsk>;  // a ristretto255 scalar, little-endian, reduced
using PublicKey = Array<Npk>;
using Nonce = Array<Nn>;
using Seed = Array<Nseed>;
using Digest = Array<Nh>;
using MacTag = Array<Nm>;
using Prk = Array<Nx>;

// Byte strings from text and back, and concat(x0, ..., xN).
Bytes ToBytes(std::string_view text);
template <size_t N> Bytes ToBytes(const Array<N>& array) {
  return Bytes(array.begin(), array.end());
}
inline void Append(Bytes& out, const uint8_t* data, size_t size) {
  out.insert(out.end(), data, data + size);
}
inline void Append(Bytes& out, const Bytes& more) {
  Append(out, more.data(), more.size());
}
template <size_t N> void Append(Bytes& out, const Array<N>& more) {
  Append(out, more.data(), N);
}
inline void Append(Bytes& out, std::string_view text) {
  Append(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// I2OSP(value, size): big-endian.
void AppendI2osp(Bytes& out, size_t value, size_t size);

// Overwrites memory that held a secret.
void Wipe(void* data, size_t size);
template <typename T> void Wipe(T& value) {
  Wipe(value.data(), value.size() * sizeof(value[0]));
}
// Compares in constant time.
bool CtEqual(const uint8_t* a, const uint8_t* b, size_t size);
template <size_t N> bool CtEqual(const Array<N>& a, const Array<N>& b) {
  return CtEqual(a.data(), b.data(), N);
}
// random(n).
void Random(uint8_t* data, size_t size);
template <size_t N> Array<N> Random() {
  Array<N> out{};
  Random(out.data(), N);
  return out;
}

} // namespace qzr::protocol::opaque
