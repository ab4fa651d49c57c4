#pragma once

#include <cstdint>
#include <string_view>

#include "regex/MatchState.h"

// A literal transliteration of the matcher: every step works on copies of the
// remaining text and of pattern texts, exactly as the engine's rules are
// written. Slow, and kept only as the yardstick the production matcher is
// compared against.
namespace reference {

bool RegExpr(modRegEx::MatchState& state, std::u16string_view text, std::u16string_view pattern,
             int32_t options);

} // namespace reference
