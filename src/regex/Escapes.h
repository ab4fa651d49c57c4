#pragma once

#include <string>
#include <string_view>

// Escape expansion: the first stage of every pattern. Class shorthands become
// bracket expressions, character escapes become literal characters, quoted
// stretches become escaped literals, and every control character ends up behind
// a backslash.
namespace modRegEx::detail {

std::u16string ExpandEspaces(std::u16string_view pattern);

// The internal-form text that stands for the code page character of a byte.
std::u16string EscapeLiteral(int code);

} // namespace modRegEx::detail
