/*
 * Turns a digest into its stretched form: unchanged for the identity, otherwise Argon2id with a
 * zero salt, t passes and memoryKiB shifted to bytes (65536 KiB is 64 MiB).
 */
#include "device/protocol/opaque/Ksf.h"

#include <sodium.h>

namespace qzr::protocol::opaque::ksf {

std::optional<Digest> Stretch(const Ksf& ksf, const Digest& msg) {
  if (!ksf.argon2id) {
    return msg;
  }
  const Array<crypto_pwhash_SALTBYTES> salt{}; // zeroes(16)
  Digest out{};
  if (crypto_pwhash(out.data(), out.size(), reinterpret_cast<const char*>(msg.data()), msg.size(),
                    salt.data(), ksf.argon2id->passes, size_t{ksf.argon2id->memoryKiB} << 10,
                    crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return std::nullopt;
  }
  return out;
}

} // namespace qzr::protocol::opaque::ksf
