#pragma once

#include <cstdint>
#include <string_view>

#include "regex/Executor.h"
#include "regex/MatchState.h"

// A literal transliteration of the matcher: every step works on copies of the
// remaining text and of pattern texts, exactly as the engine's rules are
// written. Slow, and kept only as the yardstick the production matcher is
// compared against.
namespace reference {

// stepLimit: the matcher steps a call may take (see kMaxMatcherSteps).
bool RegExpr(modRegEx::MatchState& state, std::u16string_view text, std::u16string_view pattern,
             int32_t options, int64_t stepLimit = modRegEx::detail::kMaxMatcherSteps);

} // namespace reference
