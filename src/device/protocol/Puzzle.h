#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The client puzzle a busy camera asks of a login start before it spends
// anything on it. The camera hands out a puzzle (a LoginPuzzle answer); the
// agent finds a counter such that BLAKE2b-256 over the puzzle, the start's
// KE1 and the counter begins with the puzzle's number of zero bits, and
// sends the same start again with the puzzle and that counter. The puzzle
// wraps around the login: KE1 itself is unchanged.
//
// A puzzle is kPuzzleSize bytes: a nonce (16), the time it was issued on the
// camera's clock (4, seconds), its difficulty (4) and the camera's tag over
// all of that (16), so that the camera keeps no state for the puzzles it
// hands out (camd/admission/LoginPuzzles.h).
namespace qzr::protocol::puzzle {

inline constexpr size_t kPuzzleSize = 40;
inline constexpr size_t kNonceSize = 16;
inline constexpr size_t kIssuedOffset = 16;
inline constexpr size_t kDifficultyOffset = 20;
inline constexpr size_t kTagOffset = 24;
inline constexpr size_t kTagSize = 16;
inline constexpr size_t kSolutionSize = 8;

// The most a camera asks, and so the most an agent will solve (an impostor
// may name any difficulty): 2^18 hashes on average, a few tenths of a
// second on one core of an ordinary PC.
inline constexpr uint32_t kMaxDifficulty = 18;

// The difficulty a puzzle names; nothing when the puzzle is not kPuzzleSize
// bytes long.
std::optional<uint32_t> DifficultyOf(std::string_view puzzle);

// Whether counter solves the puzzle for this KE1.
bool Solves(std::string_view puzzle, std::string_view ke1, uint64_t counter);

// A counter that solves the puzzle for this KE1; nothing when the puzzle is
// malformed or harder than kMaxDifficulty. Slow by design: about
// 2^difficulty hashes.
std::optional<uint64_t> Solve(std::string_view puzzle, std::string_view ke1);

// A counter in its wire form (8 bytes, network byte order), and back.
std::array<uint8_t, kSolutionSize> SolutionBytes(uint64_t counter);
std::optional<uint64_t> ReadSolution(std::string_view bytes);

} // namespace qzr::protocol::puzzle
