#pragma once

#include <cstdint>
#include <string_view>

#include "regex/MatchState.h"
#include "regex/RegExpr.h"

// The steps of a RegExpr call around the matcher, and the read-back rules,
// on an explicit state (the public functions use the module's one state).
namespace modRegEx::detail {

class Matcher;

// Checks the options and resets the state for a new call over text.
void BeginRegExpr(MatchState& state, std::u16string_view text, int32_t options);

// The module's state, as the last RegExpr call left it.
const MatchState& ModuleState();

// A whole RegExpr call on the given state and matcher.
bool RegExprIn(MatchState& state, Matcher& matcher, std::u16string_view text,
               std::u16string_view pattern, int32_t options);

void RegExprIndexIn(const MatchState& state, int32_t resultType, int32_t& position,
                    int32_t& length);
RegExprValue RegExprResultIn(const MatchState& state, int32_t resultType);

} // namespace modRegEx::detail
