/*
 * Implements the client and server steps of the OPRF on ristretto255 with libsodium. Blind hashes
 * the input to a group element and multiplies it by a blind scalar, BlindEvaluate multiplies that
 * by the key k, and Finalize multiplies by the blind's inverse and hashes the input with the
 * result. Each domain separation tag is a prefix followed by the shared context string. Secret
 * scalars and the buffers that held them are wiped after use, by hand or by the destructors of
 * KeyPair and Blinded.
 */
#include "device/protocol/opaque/Oprf.h"

#include <sodium.h>

#include "device/protocol/opaque/Kdf.h"

namespace qzr::protocol::opaque::oprf {
namespace {

// contextString = "OPRFV1-" || I2OSP(mode, 1) || "-" || identifier.
Bytes ContextString() {
  Bytes out = ToBytes("OPRFV1-");
  // The mode byte 0x00 selects OPRF mode, and the whole string is the same for every tag built by
  // Dst.
  AppendI2osp(out, 0x00, 1);
  Append(out, std::string_view("-ristretto255-SHA512"));
  return out;
}

Bytes Dst(std::string_view prefix) {
  Bytes out = ToBytes(prefix);
  Append(out, ContextString());
  return out;
}

bool IsZero(const Scalar& scalar) {
  return sodium_is_zero(scalar.data(), scalar.size()) != 0;
}

} // namespace

KeyPair::~KeyPair() {
  Wipe(sk);
}

Blinded::~Blinded() {
  Wipe(blind);
}

bool IsValidElement(const Element& element) {
  // An all-zero encoding is rejected before libsodium's canonical-encoding check; ristretto255's
  // identity element encodes as all zeros.
  return sodium_is_zero(element.data(), element.size()) == 0 &&
         crypto_core_ristretto255_is_valid_point(element.data()) == 1;
}

std::optional<Element> HashToGroup(const Bytes& input) {
  // Expands input to crypto_core_ristretto255_HASHBYTES uniform bytes, which from_hash maps to a
  // group element.
  auto uniform = ExpandMessageXmd(input, Dst("HashToGroup-"), crypto_core_ristretto255_HASHBYTES);
  if (!uniform) {
    return std::nullopt;
  }
  Element out{};
  crypto_core_ristretto255_from_hash(out.data(), uniform->data());
  Wipe(*uniform);
  return out;
}

Scalar HashToScalar(const Bytes& input, const Bytes& dst) {
  auto uniform = ExpandMessageXmd(input, dst, crypto_core_ristretto255_NONREDUCEDSCALARBYTES);
  Scalar out{};
  // When expansion fails the scalar stays zero, which DeriveKeyPair treats as a reason to retry,
  // so there the failure ends as nullopt once the counter runs out.
  if (uniform) {
    crypto_core_ristretto255_scalar_reduce(out.data(), uniform->data());
    Wipe(*uniform);
  }
  return out;
}

PublicKey ScalarMultGen(const Scalar& k) {
  PublicKey out{};
  crypto_scalarmult_ristretto255_base(out.data(), k.data());
  return out;
}

std::optional<KeyPair> DeriveKeyPair(const Seed& seed, std::string_view info) {
  Bytes deriveInput = ToBytes(seed);
  AppendI2osp(deriveInput, info.size(), 2);
  Append(deriveInput, info);
  std::optional<KeyPair> pair(std::in_place);
  // Retries with counters 0 to 255, one byte each, while the derived key is zero; counter 256
  // would not fit I2OSP's single byte, so the loop gives up there. Example: a 33-byte info adds
  // the prefix 0x00 0x21 after the 32-byte seed.
  for (size_t counter = 0; IsZero(pair->sk); ++counter) {
    if (counter > 255) {
      Wipe(deriveInput);
      return std::nullopt;
    }
    Bytes input = deriveInput;
    AppendI2osp(input, counter, 1);
    pair->sk = HashToScalar(input, Dst("DeriveKeyPair"));
    Wipe(input);
  }
  Wipe(deriveInput);
  pair->pk = ScalarMultGen(pair->sk);
  return pair;
}

std::optional<Blinded> Blind(const Bytes& input) {
  Scalar blind{};
  crypto_core_ristretto255_scalar_random(blind.data());
  auto blinded = Blind(input, blind);
  Wipe(blind);
  return blinded;
}

std::optional<Blinded> Blind(const Bytes& input, const Scalar& blind) {
  const auto inputElement = HashToGroup(input);
  if (!inputElement || !IsValidElement(*inputElement)) {
    return std::nullopt; // InvalidInputError
  }
  std::optional<Blinded> out(std::in_place);
  out->blind = blind;
  // A nonzero return means the product is the identity; out is then destroyed, and ~Blinded wipes
  // the blind copied into it.
  if (crypto_scalarmult_ristretto255(out->blindedElement.data(), blind.data(),
                                     inputElement->data()) != 0) {
    return std::nullopt;
  }
  return out;
}

std::optional<Element> BlindEvaluate(const Scalar& k, const Element& blindedElement) {
  Element out{};
  if (!IsValidElement(blindedElement) ||
      crypto_scalarmult_ristretto255(out.data(), k.data(), blindedElement.data()) != 0) {
    return std::nullopt;
  }
  return out;
}

std::optional<Digest> Finalize(const Bytes& input, const Scalar& blind,
                               const Element& evaluatedElement) {
  Scalar inverse{};
  Element unblindedElement{};
  // Inversion fails on a zero blind; otherwise evaluatedElement times the inverse undoes the blind
  // and leaves k times the hashed input.
  if (!IsValidElement(evaluatedElement) ||
      crypto_core_ristretto255_scalar_invert(inverse.data(), blind.data()) != 0 ||
      crypto_scalarmult_ristretto255(unblindedElement.data(), inverse.data(),
                                     evaluatedElement.data()) != 0) {
    Wipe(inverse);
    return std::nullopt;
  }
  Wipe(inverse);
  Bytes hashInput;
  // hashInput = I2OSP(len(input),2) || input || I2OSP(32,2) || unblinded element || "Finalize"; a
  // 5-byte input starts it with 0x00 0x05.
  AppendI2osp(hashInput, input.size(), 2);
  Append(hashInput, input);
  AppendI2osp(hashInput, unblindedElement.size(), 2);
  Append(hashInput, unblindedElement);
  Append(hashInput, std::string_view("Finalize"));
  const Digest oprfOutput = Hash(hashInput);
  Wipe(hashInput);
  Wipe(unblindedElement);
  return oprfOutput;
}

} // namespace qzr::protocol::opaque::oprf
