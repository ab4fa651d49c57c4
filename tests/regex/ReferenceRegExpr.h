#pragma once

#include <cstdint>
#include <string_view>

#include "regex/MatchState.h"

// A literal transliteration of the pattern engine's written rules: every
// step works on copies of the remaining text and of pattern texts, and the
// pattern language (escapes, groups, brackets, case folding) is read by its
// own code in ReferencePattern, not the engine's. Slow, and kept only as the
// yardstick the engine is compared against.
namespace reference {

// The engine's guards against runaway work, as documented: matcher steps per
// call, and the longest pattern text a repetition may build.
inline constexpr int64_t kMostSteps = 20'000'000;
inline constexpr size_t kLongestPattern = size_t{1} << 20;

// stepLimit: the matcher steps a call may take.
bool RegExpr(modRegEx::MatchState& state, std::u16string_view text, std::u16string_view pattern,
             int32_t options, int64_t stepLimit = kMostSteps);

} // namespace reference
