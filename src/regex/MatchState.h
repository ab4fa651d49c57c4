#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace modRegEx {

// One capturing group's capture. All zero means "holds no capture".
struct SubMatchRecord {
  bool Closed = false;
  int32_t Start = 0;
  int32_t End = 0;       // Start - 1 for an empty capture
  int16_t OpenLevel = 0; // NestingLevel at the last opening; 0 = never opened
};

inline constexpr int kMaxSubMatches = 31;
inline constexpr int16_t kMaxNestingLevel = 1000;

// The engine's state between a RegExpr call and the read-back calls after it.
struct MatchState {
  bool MatchFound = false;
  int32_t MatchStart = 0;
  int32_t MatchEnd = 0; // MatchStart - 1 for an empty match
  std::u16string SearchText;
  std::array<SubMatchRecord, kMaxSubMatches + 1> SubMatches{}; // index 0 unused
  int16_t SubMatchCount = 0;
  int16_t NestingLevel = 0;
  int32_t MatchOptions = 0;
};

} // namespace modRegEx
