#pragma once

#include <optional>

#include "device/protocol/opaque/Suite.h"

// The hash, MAC and KDF of the configuration (SHA-512, HMAC-SHA512,
// HKDF-SHA512), and expand_message_xmd of RFC 9380 for hashing to the group.
namespace qzr::protocol::opaque {

Digest Hash(const Bytes& msg);
MacTag Mac(const uint8_t* key, size_t keySize, const Bytes& msg);
template <size_t N> MacTag Mac(const Array<N>& key, const Bytes& msg) {
  return Mac(key.data(), N, msg);
}

// HKDF-Extract(salt, ikm) and HKDF-Expand(prk, info, L) of RFC 5869.
Prk Extract(const Bytes& salt, const Bytes& ikm);
void Expand(const uint8_t* prk, size_t prkSize, const Bytes& info, uint8_t* out, size_t length);
template <size_t L, size_t N> Array<L> Expand(const Array<N>& prk, const Bytes& info) {
  static_assert(L <= 255 * Nh);
  Array<L> out{};
  Expand(prk.data(), N, info, out.data(), L);
  return out;
}

// expand_message_xmd(msg, DST, len_in_bytes) with SHA-512 (RFC 9380,
// section 5.3.1); nothing when the lengths are out of its bounds.
std::optional<Bytes> ExpandMessageXmd(const Bytes& msg, const Bytes& dst, size_t lengthInBytes);

} // namespace qzr::protocol::opaque
