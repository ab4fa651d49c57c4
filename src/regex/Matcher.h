#pragma once

#include <string_view>
#include <vector>

#include "regex/Compiler.h"
#include "regex/Executor.h"
#include "regex/MatchState.h"

namespace modRegEx::detail {

// The engine's matcher: compiles a pattern (cached across calls, see
// Compiler) and scans the search text for its first match (see Executor).
class Matcher {
public:
  // The number of matcher steps a call may take (kMaxMatcherSteps); tests of
  // the limit itself set a small one.
  void SetStepLimit(int64_t stepLimit) { stepLimit_ = stepLimit; }

  // Compiles pattern (escapes, groups), sets state.SubMatchCount and scans
  // state.SearchText for the first match, filling MatchStart and MatchEnd.
  bool Scan(MatchState& state, std::u16string_view pattern);

private:
  Compiler compiler_;
  std::vector<SubMatchRecord> saves_; // one slot of records per nesting level
  int64_t stepLimit_ = kMaxMatcherSteps;
};

} // namespace modRegEx::detail
