#pragma once

#include <optional>

#include "device/protocol/opaque/Suite.h"

// The OPRF of RFC 9497 in its OPRF mode (0x00), ristretto255-SHA512: what
// the client blinds, the server evaluates under its key, and the client
// unblinds into oprf_output.
namespace qzr::protocol::opaque::oprf {

struct KeyPair {
  Scalar sk{};
  PublicKey pk{};
  ~KeyPair();
};

// HashToGroup and HashToScalar with the suite's domain separation tags;
// HashToScalar takes another DST when one is given.
std::optional<Element> HashToGroup(const Bytes& input);
Scalar HashToScalar(const Bytes& input, const Bytes& dst);
// G.ScalarMultGen(k).
PublicKey ScalarMultGen(const Scalar& k);

// DeriveKeyPair(seed, info); nothing on a DeriveKeyPairError.
std::optional<KeyPair> DeriveKeyPair(const Seed& seed, std::string_view info);

struct Blinded {
  Scalar blind{};
  Element blindedElement{};
  ~Blinded();
};
// Blind(input) with a fresh blind, or with the one given (test vectors);
// nothing on an InvalidInputError.
std::optional<Blinded> Blind(const Bytes& input);
std::optional<Blinded> Blind(const Bytes& input, const Scalar& blind);

// BlindEvaluate(k, blindedElement); nothing when the element is not a valid
// (non-identity) element.
std::optional<Element> BlindEvaluate(const Scalar& k, const Element& blindedElement);

// Finalize(input, blind, evaluatedElement): oprf_output; nothing when the
// element is not valid.
std::optional<Digest> Finalize(const Bytes& input, const Scalar& blind,
                               const Element& evaluatedElement);

// Whether bytes are the canonical encoding of an element other than the
// identity: DeserializeElement's check.
bool IsValidElement(const Element& element);

} // namespace qzr::protocol::opaque::oprf
