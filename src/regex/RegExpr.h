#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "regex/RegExprError.h"

// The pattern engine: a backtracking regular-expression engine with its own
// syntax, used to validate every field the user types. Texts are 16-bit
// characters; positions count from 1. The engine keeps the state of the last
// call for the read-back operations; it is single-threaded by design.
namespace modRegEx {

inline constexpr int32_t reIgnoreCase = 1;
inline constexpr int32_t reSingleLine = 2;
inline constexpr int32_t reMultiline = 4;

// What RegExprResult gives: nothing, a piece of the searched text, or a count.
using RegExprValue = std::variant<std::monostate, std::u16string, int16_t>;

// True when pattern matches somewhere in text; the first match in the
// matcher's order of tries wins. Raises RegExprError.
bool RegExpr(std::u16string_view text, std::u16string_view pattern, int32_t options);

// Read-back of the last successful match. resultType: -3 the match, -2 the
// text before it, -1 the text after it, 0 the number of groups, 1..31 a group.
RegExprValue RegExprResult(int32_t resultType);
void RegExprIndex(int32_t resultType, int32_t& position, int32_t& length);

// True when the pattern's first match is the whole text.
bool IsFullMatch(std::u16string_view text, std::u16string_view pattern);

} // namespace modRegEx
