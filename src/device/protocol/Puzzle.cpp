/*
 * Implements the login client puzzle over libsodium's BLAKE2b (crypto_generichash) with a 32-byte
 * digest. Prefix hashes the puzzle and KE1 once. WithCounter copies that state and adds the 8-byte
 * big-endian counter, and LeadingZeroBits tests the digest. Solve searches counters upward from 0
 * and Solves checks a single one; both refuse any difficulty above kMaxDifficulty.
 */
#include "device/protocol/Puzzle.h"

#include <sodium.h>

#include "device/protocol/Message.h"

namespace qzr::protocol::puzzle {
namespace {

using Digest = std::array<uint8_t, crypto_generichash_BYTES>;

// The hash state over the puzzle and KE1: each counter tried costs only its
// own 8 bytes from here.
crypto_generichash_state Prefix(std::string_view puzzle, std::string_view ke1) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(puzzle.data()), puzzle.size());
  crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(ke1.data()), ke1.size());
  return state;
}

Digest WithCounter(const crypto_generichash_state& prefix, uint64_t counter) {
  // Copying the state lets one prefix serve every counter without hashing the puzzle and KE1
  // again.
  crypto_generichash_state state = prefix;
  const auto bytes = SolutionBytes(counter);
  crypto_generichash_update(&state, bytes.data(), bytes.size());
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// Checks whole zero bytes first, then the top bits of the next byte. For 18 bits, bytes 0 and 1
// must be zero and byte 2 must be below 0x40, so that only its low six bits may be set.
bool LeadingZeroBits(const Digest& digest, uint32_t bits) {
  size_t byte = 0;
  for (; bits >= 8; bits -= 8, ++byte) {
    if (digest[byte] != 0) {
      return false;
    }
  }
  return bits == 0 || (digest[byte] >> (8 - bits)) == 0;
}

} // namespace

std::optional<uint32_t> DifficultyOf(std::string_view puzzle) {
  if (puzzle.size() != kPuzzleSize) {
    return std::nullopt;
  }
  return ReadU32(puzzle.substr(kDifficultyOffset, 4));
}

bool Solves(std::string_view puzzle, std::string_view ke1, uint64_t counter) {
  // Verifying costs a single hash. A puzzle that names more than kMaxDifficulty is refused rather
  // than checked.
  const auto difficulty = DifficultyOf(puzzle);
  return difficulty && *difficulty <= kMaxDifficulty &&
         LeadingZeroBits(WithCounter(Prefix(puzzle, ke1), counter), *difficulty);
}

std::optional<uint64_t> Solve(std::string_view puzzle, std::string_view ke1) {
  const auto difficulty = DifficultyOf(puzzle);
  // libsodium returns 1 from sodium_init when it is already initialised, which passes this check.
  if (!difficulty || *difficulty > kMaxDifficulty || sodium_init() < 0) {
    return std::nullopt;
  }
  const crypto_generichash_state prefix = Prefix(puzzle, ke1);
  // A solution is found within 2^(difficulty + 8) tries but with a
  // probability of e^-256: the bound only keeps a broken hash from spinning.
  const uint64_t limit = uint64_t{1} << (*difficulty + 8);
  // For the maximum difficulty of 18, the loop may try up to 2^26 counters.
  for (uint64_t counter = 0; counter < limit; ++counter) {
    if (LeadingZeroBits(WithCounter(prefix, counter), *difficulty)) {
      return counter;
    }
  }
  return std::nullopt;
}

std::array<uint8_t, kSolutionSize> SolutionBytes(uint64_t counter) {
  std::array<uint8_t, kSolutionSize> bytes{};
  for (size_t i = 0; i < kSolutionSize; ++i) {
    // Writes the most significant byte first, so counter 0x0102 gives 00 00 00 00 00 00 01 02.
    bytes[i] = static_cast<uint8_t>(counter >> (8 * (kSolutionSize - 1 - i)));
  }
  return bytes;
}

std::optional<uint64_t> ReadSolution(std::string_view bytes) {
  // Accepts exactly eight bytes, the inverse of SolutionBytes.
  if (bytes.size() != kSolutionSize) {
    return std::nullopt;
  }
  uint64_t counter = 0;
  for (const char byte : bytes) {
    counter = (counter << 8) | static_cast<unsigned char>(byte);
  }
  return counter;
}

} // namespace qzr::protocol::puzzle
