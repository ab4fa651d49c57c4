/*
 * Splits the internal pattern into the pieces the matcher tries. GetNextRegExpr cuts the leading
 * atom and its quantifier. QuantifierTries and GroupTries turn that atom plus the remaining
 * pattern into an ordered list of whole-pattern texts to try. Counted quantifiers are rewritten
 * into plain copies and nested optional groups, with ReadCountedBounds and ParseCount reading the
 * numbers. Every built text passes a length check that reports an oversize expansion as the
 * runaway-iteration error.
 */
#include "regex/PatternSyntax.h"

#include <cmath>
#include <limits>

#include "regex/Groups.h"
#include "regex/RegExprError.h"

namespace modRegEx::detail {
namespace {

constexpr std::u16string_view kMatcherRoutine = u"DoRegExpr";

bool IsRepeatChar(char16_t c) {
  return c == u'*' || c == u'+' || c == u'?';
}

bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

[[noreturn]] void RaiseRunaway() {
  RaiseRegExprError(u"Maximum number of iterations exceeded. Possibly an infinite loop.",
                    kErrSyntax, kMatcherRoutine);
}

// Pattern texts built from quantifiers are capped at kMaxPatternText; an expansion beyond it
// raises the same error as runaway matching.
void CheckLength(size_t length) {
  if (length > kMaxPatternText) {
    RaiseRunaway();
  }
}

std::u16string Repeated(std::u16string_view atom, int count) {
  CheckLength(atom.size() * static_cast<size_t>(count));
  std::u16string out;
  out.reserve(atom.size() * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    out += atom;
  }
  return out;
}

std::u16string Concat(std::initializer_list<std::u16string_view> parts) {
  size_t length = 0;
  for (const auto part : parts) {
    length += part.size();
  }
  CheckLength(length);
  std::u16string out;
  out.reserve(length);
  for (const auto part : parts) {
    out += part;
  }
  return out;
}

// lo repetitions of atom, then hi - lo optional ones nested inside each other:
// "(" + atom + "(" + atom + ... + ")?" + ")?".
std::u16string ExpandBounds(std::u16string_view atom, int lo, int hi, bool lazy,
                            std::u16string_view rest) {
  if (hi == 0) {
    return std::u16string(rest); // {0}, {0,0} and {,0} skip the atom
  }
  const std::u16string_view optional = lazy ? u")??" : u")?";
  const auto total = static_cast<size_t>(hi);
  const auto optionalCount = static_cast<size_t>(hi - lo);
  // For atom "a" with {2,4} and rest "b", the length is 4 + 2 * 3 + 1 = 11, building
  // "aa(a(a)?)?b"; each inner optional copy is tried only after the one around it has matched.
  const size_t length = atom.size() * total + optionalCount * (1 + optional.size()) + rest.size();
  CheckLength(length);
  std::u16string out;
  out.reserve(length);
  for (int i = 0; i < lo; ++i) {
    out += atom;
  }
  for (size_t i = 0; i < optionalCount; ++i) {
    out += u'(';
    out += atom;
  }
  for (size_t i = 0; i < optionalCount; ++i) {
    out += optional;
  }
  out += rest;
  return out;
}

[[noreturn]] void RaiseCountError(std::u16string_view message, std::u16string_view quantifier) {
  RaiseRegExprError(std::u16string(message) + std::u16string(quantifier), kErrCount,
                    kMatcherRoutine);
}

std::u16string CountedTry(std::u16string_view atom, std::u16string_view quantifier,
                          std::u16string_view rest) {
  const CountedBounds bounds = ReadCountedBounds(quantifier);
  if (bounds.unbounded) {
    // {n,} becomes n copies, then one more copy that is starred: "x{2,}" with rest "y" gives
    // "xxx*y".
    return Concat({Repeated(atom, bounds.lower), atom, bounds.lazy ? u"*?" : u"*", rest});
  }
  return ExpandBounds(atom, bounds.lower, bounds.upper, bounds.lazy, rest);
}

} // namespace

CountedBounds ReadCountedBounds(std::u16string_view quantifier) {
  CountedBounds bounds;
  // A trailing "?" marks the quantifier lazy and is stripped before the braces are read, so
  // "{2,3}?" is read as "{2,3}".
  bounds.lazy = EndsWith(quantifier, u"?");
  const std::u16string_view counted =
      bounds.lazy ? quantifier.substr(0, quantifier.size() - 1) : quantifier;
  const std::u16string_view inner = counted.substr(1, counted.size() - 2);
  if (EndsWith(counted, u",}")) {
    bounds.unbounded = true;
    bounds.lower = ParseCount(inner);
    if (bounds.lower < 0) {
      RaiseCountError(u"Count is less than zero in regular expression ", counted);
    }
    return bounds;
  }
  // The split is at the first comma, so "{,3}" gives lower 0 and upper 3. The order check runs
  // before the sign check, so "{5,-1}" reports the limits' order and "{-5,-3}" reports the sign.
  if (inner.find(u',') != std::u16string_view::npos) {
    std::u16string upper(inner);
    const std::u16string lower = SplitAtFirst(upper, u",");
    bounds.lower = ParseCount(lower);
    bounds.upper = ParseCount(upper);
    if (bounds.lower > bounds.upper) {
      RaiseCountError(u"Upper limit is less than lower limit in regular expression ", counted);
    }
    if (bounds.lower < 0 || bounds.upper < 0) {
      RaiseCountError(u"Upper or lower limit is less than zero in regular expression ", counted);
    }
    return bounds;
  }
  // With no comma the count is exact, so "{}" reads as {0} and the atom is dropped.
  bounds.lower = ParseCount(inner);
  if (bounds.lower < 0) {
    RaiseCountError(u"Count is less than zero in regular expression ", counted);
  }
  bounds.upper = bounds.lower;
  return bounds;
}

std::u16string GetNextRegExpr(std::u16string& pattern, std::u16string& quantifier) {
  std::u16string atom;
  // An empty pattern reaches the default branch and yields an empty atom.
  switch (pattern.empty() ? u'\0' : pattern[0]) {
  case u'\\':
    atom = pattern.substr(0, 2);
    pattern.erase(0, atom.size());
    break;
  case u'(':
    // An unclosed group or bracket expression yields an empty atom and leaves pattern unchanged.
    atom = CutParentheses(pattern);
    break;
  case u'[':
    atom = CutSquareBrackets(pattern);
    break;
  default:
    atom = pattern.substr(0, 1);
    pattern.erase(0, atom.size());
    break;
  }
  quantifier.clear();
  if (IsQuantifierNext(pattern)) {
    quantifier = GetQuantifier(pattern);
    if (IsQuantifierNext(pattern)) {
      RaiseRegExprError(u"Nested +?*{} in regular expression.", kErrSyntax, u"GetNextRegExpr");
    }
  }
  return atom;
}

bool IsQuantifierNext(std::u16string_view pattern) {
  if (pattern.empty()) {
    return false;
  }
  if (IsRepeatChar(pattern[0])) {
    return true;
  }
  // A "{" counts as a quantifier only when a "}" appears anywhere after it; otherwise it stays a
  // literal atom.
  return pattern[0] == u'{' && pattern.find(u'}', 1) != std::u16string_view::npos;
}

std::u16string GetQuantifier(std::u16string& pattern) {
  std::u16string quantifier;
  if (!pattern.empty() && IsRepeatChar(pattern[0])) {
    quantifier = pattern.substr(0, 1);
    pattern.erase(0, 1);
  } else if (!pattern.empty() && pattern[0] == u'{') {
    quantifier = CutBraces(pattern);
  }
  // A "?" right after any quantifier, braces included, is taken into it as the lazy mark.
  if (!quantifier.empty() && !pattern.empty() && pattern[0] == u'?') {
    quantifier += u'?';
    pattern.erase(0, 1);
  }
  return quantifier;
}

std::u16string CutBraces(std::u16string& pattern) {
  const size_t close = pattern.find(u'}');
  if (pattern.empty() || pattern[0] != u'{' || close == std::u16string::npos) {
    return {};
  }
  std::u16string braces = pattern.substr(0, close + 1);
  pattern.erase(0, close + 1);
  return braces;
}

bool SplitAlternatives(std::u16string& pattern, std::u16string& rest) {
  if (pattern.find(u'|') == std::u16string::npos) {
    return false;
  }
  // Only a "|" outside groups, bracket expressions and escapes splits the pattern: "a(b|c)|d"
  // leaves "a(b|c)" in pattern and puts "d" in rest. If every bar is nested, the function returns
  // false and leaves rest as it was.
  const std::u16string_view view = pattern;
  size_t i = 0;
  while (i < view.size()) {
    switch (view[i]) {
    case u'(':
      i += std::max<size_t>(1, CutParenthesesLength(view.substr(i)));
      break;
    case u'[':
      i += std::max<size_t>(1, CutSquareBracketsLength(view.substr(i)));
      break;
    case u'\\':
      i += 2;
      break;
    case u'|':
      rest = pattern.substr(i + 1);
      pattern.erase(i);
      return true;
    default:
      i += 1;
      break;
    }
  }
  return false;
}

std::u16string SplitAtFirst(std::u16string& text, std::u16string_view separator) {
  const size_t at = text.find(separator);
  if (at == std::u16string::npos) {
    // The moved-from string is cleared because its contents after a move are unspecified; the
    // whole text is returned and text ends up empty.
    std::u16string all = std::move(text);
    text.clear();
    return all;
  }
  std::u16string before = text.substr(0, at);
  // Text keeps what follows the separator: "3,5" returns "3" and leaves "5".
  text.erase(0, at + separator.size());
  return before;
}

int16_t ParseCount(std::u16string_view text) {
  size_t i = 0;
  // Only spaces are skipped, and reading stops at the first non-digit, so " 3 " gives 3 and ""
  // gives 0.
  while (i < text.size() && text[i] == u' ') {
    ++i;
  }
  double sign = 1;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    sign = text[i] == u'-' ? -1 : 1;
    ++i;
  }
  double value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
  }
  // The fraction only decides the rounding: whether it is below, at or above
  // one half, read from its digits exactly (a sum of tenths in floating point
  // would take 2.50000000000000000001 for 2.5).
  int againstHalf = -1;
  if (i + 1 < text.size() && text[i] == u'.' && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
    againstHalf = text[i + 1] < u'5' ? -1 : text[i + 1] > u'5' ? 1 : 0;
    for (i += 2; againstHalf == 0 && i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      againstHalf = text[i] != u'0' ? 1 : 0;
    }
  }
  // Ties round to even: "2.5" gives 2, "3.5" gives 4 and "-2.5" gives -2, because the sign is
  // applied after rounding.
  if (againstHalf > 0 || (againstHalf == 0 && std::fmod(value, 2) == 1)) {
    value += 1;
  }
  const double rounded = sign * value;
  constexpr double kLow = std::numeric_limits<int16_t>::min();
  constexpr double kHigh = std::numeric_limits<int16_t>::max();
  // Values outside the int16_t range are clamped, so "99999" gives 32767.
  return static_cast<int16_t>(std::fmin(std::fmax(rounded, kLow), kHigh));
}

std::vector<std::u16string> QuantifierTries(std::u16string_view atom,
                                            std::u16string_view quantifier,
                                            std::u16string_view rest) {
  // Each entry is a whole pattern text, tried in order, with greedy forms trying more copies
  // first: atom "a" with rest "b" under "*" gives "aa*b" and then "b".
  if (quantifier == u"*") {
    return {Concat({atom, atom, u"*", rest}), std::u16string(rest)};
  }
  if (quantifier == u"*?") {
    return {std::u16string(rest), Concat({atom, atom, u"*?", rest})};
  }
  if (quantifier == u"+") {
    return {Concat({atom, atom, u"*", rest})};
  }
  if (quantifier == u"+?") {
    return {Concat({atom, atom, u"*?", rest})};
  }
  if (quantifier == u"?") {
    return {Concat({atom, rest}), std::u16string(rest)};
  }
  if (quantifier == u"??") {
    return {std::u16string(rest), Concat({atom, rest})};
  }
  return {CountedTry(atom, quantifier, rest)};
}

std::vector<std::u16string> GroupTries(std::u16string_view group, std::u16string_view rest) {
  std::u16string_view body = group.substr(1, group.size() - 2);
  std::u16string_view opening;
  std::u16string_view closing;
  // A capturing group keeps its markers around each alternative, so every try still opens and
  // closes the group; the body of "()" becomes empty with both markers kept.
  if (!body.empty() && MarkerCode(body) > 0 && MarkerCode(body.substr(body.size() - 1)) > 0) {
    opening = body.substr(0, 1);
    closing = body.substr(body.size() - 1);
    body = body.size() >= 2 ? body.substr(1, body.size() - 2) : std::u16string_view{};
  }
  std::vector<std::u16string> tries;
  std::u16string alternative(body);
  std::u16string remaining;
  bool more = true;
  // The loop runs at least once, so a body with no top-level "|" gives one try; "(a|b)" with rest
  // "c" gives "ac" and then "bc".
  while (more) {
    more = SplitAlternatives(alternative, remaining);
    tries.push_back(Concat({opening, alternative, closing, rest}));
    alternative = std::move(remaining);
    remaining.clear();
  }
  return tries;
}

// True for an escape pair, or for an atom that does not start with a repeat character or "{" and
// contains no parenthesis anywhere, even inside a bracket expression.
bool RepeatsAsWritten(std::u16string_view atom) {
  if (atom.empty()) {
    return false;
  }
  if (atom[0] == u'\\') {
    return true;
  }
  return !IsRepeatChar(atom[0]) && atom[0] != u'{' &&
         atom.find_first_of(u"()") == std::u16string_view::npos;
}

// These three checks test only the first and last characters; IsGroup is also true for lookaheads.
bool IsLookahead(std::u16string_view atom) {
  return (atom.starts_with(u"(?!") || atom.starts_with(u"(?=")) && atom.ends_with(u')');
}

bool IsGroup(std::u16string_view atom) {
  return atom.starts_with(u'(') && atom.ends_with(u')');
}

bool IsBracketExpression(std::u16string_view atom) {
  return atom.starts_with(u'[') && atom.ends_with(u']');
}

} // namespace modRegEx::detail
