/*
 * Implements the configuration's primitives over libsodium: SHA-512, HMAC-SHA512, HKDF extract and
 * expand built on that HMAC, and RFC 9380's expand_message_xmd built on the hash. Extract is a
 * single Mac keyed with the salt, and Expand chains Mac calls block by block. Several intermediate
 * buffers are zeroed with Wipe before return. The byte, random and constant-time helpers are thin
 * wrappers.
 */
#include "device/protocol/opaque/Kdf.h"

#include <sodium.h>

#include <algorithm>

namespace qzr::protocol::opaque {

Bytes ToBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Writes only the low size bytes of value, big-endian; AppendI2osp(out, 258, 2) appends 0x01 0x02.
void AppendI2osp(Bytes& out, size_t value, size_t size) {
  for (size_t i = size; i-- > 0;) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

void Wipe(void* data, size_t size) {
  if (size > 0) { // an empty container may have no storage at all
    sodium_memzero(data, size);
  }
}

bool CtEqual(const uint8_t* a, const uint8_t* b, size_t size) {
  return sodium_memcmp(a, b, size) == 0;
}

void Random(uint8_t* data, size_t size) {
  randombytes_buf(data, size);
}

Digest Hash(const Bytes& msg) {
  Digest out{};
  crypto_hash_sha512(out.data(), msg.data(), msg.size());
  return out;
}

MacTag Mac(const uint8_t* key, size_t keySize, const Bytes& msg) {
  // libsodium takes no null pointer, even for an empty key or message.
  static const uint8_t kNothing = 0;
  MacTag out{};
  crypto_auth_hmacsha512_state state;
  crypto_auth_hmacsha512_init(&state, keySize == 0 ? &kNothing : key, keySize);
  crypto_auth_hmacsha512_update(&state, msg.empty() ? &kNothing : msg.data(), msg.size());
  crypto_auth_hmacsha512_final(&state, out.data());
  // The HMAC state holds key-derived pads, so it is zeroed before it leaves scope.
  Wipe(&state, sizeof state);
  return out;
}

Prk Extract(const Bytes& salt, const Bytes& ikm) {
  return Mac(salt.data(), salt.size(), ikm);
}

// T(i) = HMAC(prk, T(i-1) | info | i), the output their concatenation.
void Expand(const uint8_t* prk, size_t prkSize, const Bytes& info, uint8_t* out, size_t length) {
  Bytes block;
  MacTag t{};
  for (size_t done = 0, i = 1; done < length; ++i) {
    // For i = 1 the range is empty, so the first block is info | 0x01; later blocks start with the
    // previous tag.
    block.assign(t.begin(), i == 1 ? t.begin() : t.end());
    Append(block, info);
    // The counter is a single byte; the templated Expand bounds L to 255 * Nh, so the counter
    // stays within 1..255.
    block.push_back(static_cast<uint8_t>(i));
    t = Mac(prk, prkSize, block);
    const size_t take = std::min(t.size(), length - done);
    std::copy_n(t.begin(), take, out + done);
    done += take;
  }
  Wipe(t);
  Wipe(block);
}

std::optional<Bytes> ExpandMessageXmd(const Bytes& msg, const Bytes& dst, size_t lengthInBytes) {
  constexpr size_t kBInBytes = crypto_hash_sha512_BYTES;
  constexpr size_t kSInBytes = 128; // SHA-512's block size
  // The number of 64-byte hash blocks, rounded up: 100 bytes gives ell = 2, and the 128 bytes
  // produced are cut to 100 at the end.
  const size_t ell = (lengthInBytes + kBInBytes - 1) / kBInBytes;
  if (ell > 255 || lengthInBytes > 65535 || dst.size() > 255) {
    return std::nullopt;
  }
  Bytes dstPrime = dst;
  AppendI2osp(dstPrime, dst.size(), 1);
  Bytes msgPrime(kSInBytes, 0); // Z_pad
  Append(msgPrime, msg);
  AppendI2osp(msgPrime, lengthInBytes, 2);
  AppendI2osp(msgPrime, 0, 1);
  Append(msgPrime, dstPrime);
  const Digest b0 = Hash(msgPrime);
  Bytes uniformBytes;
  Digest previous{}; // b_(i-1); xor with b_0 is b_0 itself for i = 1
  for (size_t i = 1; i <= ell; ++i) {
    Bytes input;
    for (size_t j = 0; j < kBInBytes; ++j) {
      input.push_back(static_cast<uint8_t>(b0[j] ^ previous[j]));
    }
    AppendI2osp(input, i, 1);
    Append(input, dstPrime);
    previous = Hash(input);
    Append(uniformBytes, previous);
  }
  Wipe(msgPrime); // the message may be a password
  Wipe(previous);
  uniformBytes.resize(lengthInBytes);
  return uniformBytes;
}

} // namespace qzr::protocol::opaque
