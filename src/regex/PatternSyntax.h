#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The matcher's view of an internal pattern: how the next atom and quantifier
// are cut from its front, how it splits into alternatives, and which patterns
// a quantified atom or a group is matched as, in the order they are tried.
// The matcher works on pattern texts: repetitions are expressed as rewritten
// pattern texts, so these rules define what every pattern means.
namespace modRegEx::detail {

// The longest internal pattern text the matcher builds; a repetition that
// would build a longer one is runaway work and raises the iteration error.
inline constexpr size_t kMaxPatternText = size_t{1} << 20;

// Cuts the atom and its quantifier from the front of pattern (changed in
// place); writes the quantifier text and returns the atom.
std::u16string GetNextRegExpr(std::u16string& pattern, std::u16string& quantifier);
std::u16string GetQuantifier(std::u16string& pattern);
bool IsQuantifierNext(std::u16string_view pattern);
std::u16string CutBraces(std::u16string& pattern);

// Splits pattern at its first top-level "|": pattern keeps the first
// alternative, rest receives everything after the "|".
bool SplitAlternatives(std::u16string& pattern, std::u16string& rest);
// Returns the text before the first separator and leaves what follows it.
std::u16string SplitAtFirst(std::u16string& text, std::u16string_view separator);

// A count in a counted quantifier: the leading decimal number of text, rounded
// half to even, as a 16-bit value (saturating); 0 without a number.
int16_t ParseCount(std::u16string_view text);

// The bounds of a counted quantifier ("{n}", "{lo,hi}", "{n,}", each maybe
// followed by "?"). Raises the count errors.
struct CountedBounds {
  int lower = 0;
  int upper = 0;          // unused when unbounded
  bool unbounded = false; // "{n,}"
  bool lazy = false;
};
CountedBounds ReadCountedBounds(std::u16string_view quantifier);

// True when copies of atom written one after another, or nested in the
// optional layers "(" + atom + ... + ")?" of a counted repetition, read back as
// that same atom each time: it is an escape, or it neither begins with a
// quantifier character nor holds a parenthesis.
bool RepeatsAsWritten(std::u16string_view atom);

// The patterns that atom with a non-empty quantifier is matched as, followed
// by rest, in the order they are tried. Raises the count errors.
std::vector<std::u16string>
QuantifierTries(std::u16string_view atom, std::u16string_view quantifier, std::u16string_view rest);

// The patterns that a group atom is matched as, one per alternative of its
// body, each between the group's markers and followed by rest.
std::vector<std::u16string> GroupTries(std::u16string_view group, std::u16string_view rest);

bool IsLookahead(std::u16string_view atom);
bool IsGroup(std::u16string_view atom);
bool IsBracketExpression(std::u16string_view atom);

} // namespace modRegEx::detail
