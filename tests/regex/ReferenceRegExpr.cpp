/*
 * A backtracking reference matcher that works directly on the prepared pattern text. RegExpr
 * clears the shared MatchState, prepares the pattern, and hands it to Engine::Scan, which tries
 * each start position in turn. DoRegExpr peels one atom and its quantifier off the front, or
 * splits a top-level alternation, and turns each choice into whole new patterns that are tried in
 * order by recursion; the text moves forward only along a path that succeeds. Marker atoms record
 * capture positions in MatchState, and records are restored when a branch fails. A depth limit and
 * a step budget bound the search by raising the runaway error.
 */
#include "ReferenceRegExpr.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ReferencePattern.h"

namespace reference {
namespace {

using modRegEx::MatchState;
using modRegEx::SubMatchRecord;

// Option bits; a value of 6 would set both line modes, which Begin refuses.
constexpr int32_t kIgnoreCase = 1;
constexpr int32_t kSingleLine = 2;
constexpr int32_t kMultiline = 4;
// Limit on the DoRegExpr recursion depth kept in MatchState::NestingLevel.
constexpr int kDeepest = 1000;
const std::u16string kCrLf = u"\r\n";

[[noreturn]] void RaiseRunaway() {
  Raise(kSyntaxError, u"DoRegExpr",
        u"Maximum number of iterations exceeded. Possibly an infinite loop.");
}

// Pattern texts joined, refusing one longer than a repetition may build.
std::u16string Joined(std::initializer_list<std::u16string_view> parts) {
  size_t length = 0;
  for (const auto part : parts) {
    length += part.size();
  }
  // Sizes are summed first, so nothing is built when the result would be too long.
  if (length > kLongestPattern) {
    RaiseRunaway();
  }
  std::u16string out;
  for (const auto part : parts) {
    out += part;
  }
  return out;
}

// Refuses before building anything; a count of 0 yields an empty string.
std::u16string Times(std::u16string_view text, int count) {
  if (text.size() * static_cast<size_t>(count) > kLongestPattern) {
    RaiseRunaway();
  }
  std::u16string out;
  for (int i = 0; i < count; ++i) {
    out += text;
  }
  return out;
}

bool IsRepeatChar(char16_t c) {
  return c == u'*' || c == u'+' || c == u'?';
}

// An opening brace counts as a quantifier only when a closing one follows somewhere, so a{ and a{2
// stay literal.
bool QuantifierNext(std::u16string_view pattern) {
  return !pattern.empty() &&
         (IsRepeatChar(pattern[0]) ||
          (pattern[0] == u'{' && pattern.find(u'}', 1) != std::u16string_view::npos));
}

// Takes one repeat character, or everything up to the first }, plus a trailing lazy ?. From
// {2,3}?b it cuts {2,3}? and leaves b.
std::u16string CutQuantifier(std::u16string& pattern) {
  size_t length = 0;
  if (IsRepeatChar(pattern[0])) {
    length = 1;
  } else {
    length = pattern.find(u'}') + 1; // QuantifierNext found one
  }
  if (length < pattern.size() && pattern[length] == u'?') {
    ++length;
  }
  std::u16string quantifier = pattern.substr(0, length);
  pattern.erase(0, length);
  return quantifier;
}

// The atom at the front of pattern and its quantifier, both cut off.
std::u16string CutAtom(std::u16string& pattern, std::u16string& quantifier) {
  // The atom is one character by default, two for an escape, or a whole group or bracket
  // expression. An empty pattern gives an empty atom.
  size_t length = std::min<size_t>(1, pattern.size());
  if (pattern.starts_with(u'\\')) {
    length = std::min<size_t>(2, pattern.size());
  } else if (pattern.starts_with(u'(')) {
    length = GroupLength(pattern);
  } else if (pattern.starts_with(u'[')) {
    length = BracketLength(pattern);
  }
  std::u16string atom = pattern.substr(0, length);
  pattern.erase(0, length);
  quantifier.clear();
  if (QuantifierNext(pattern)) {
    quantifier = CutQuantifier(pattern);
    if (QuantifierNext(pattern)) {
      Raise(kSyntaxError, u"GetNextRegExpr", u"Nested +?*{} in regular expression.");
    }
  }
  return atom;
}

// Splits at the first "|" outside groups, bracket expressions and escapes:
// pattern keeps what is before it, rest gets what follows.
bool SplitTopLevel(std::u16string& pattern, std::u16string& rest) {
  // Fast exit when no | appears anywhere.
  if (pattern.find(u'|') == std::u16string::npos) {
    return false;
  }
  size_t i = 0;
  while (i < pattern.size()) {
    const std::u16string_view from = std::u16string_view(pattern).substr(i);
    switch (from[0]) {
    case u'(':
      // Advances at least one step even when the group or bracket is unclosed, so the scan always
      // moves on.
      i += std::max<size_t>(1, GroupLength(from));
      break;
    case u'[':
      i += std::max<size_t>(1, BracketLength(from));
      break;
    case u'\\':
      // The escaped character is skipped along with the backslash, so \| never splits.
      i += 2;
      break;
    case u'|':
      rest = pattern.substr(i + 1);
      pattern.erase(i);
      return true;
    default:
      ++i;
      break;
    }
  }
  return false;
}

// The leading decimal number of text (blanks, sign and fraction allowed),
// rounded half to even, kept within 16 bits; 0 without one.
int Count(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') {
    ++i;
  }
  const bool negative = i < text.size() && text[i] == u'-';
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
    ++i;
  }
  int64_t whole = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Digits past the cap stop growing the value, which keeps it far from overflow before the
    // final clamp.
    whole = std::min<int64_t>(whole * 10 + (text[i] - u'0'), 1'000'000);
  }
  // The fraction against one half: below, exactly, or above.
  int half = -1;
  if (i < text.size() && text[i] == u'.') {
    ++i;
    if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
      // The first fraction digit decides unless it is 5; then any later nonzero digit makes the
      // fraction above half. So 2.5 stays 2 (even), 1.5 becomes 2, and 2.50...01 becomes 3.
      half = text[i] < u'5' ? -1 : text[i] > u'5' ? 1 : 0;
      for (++i; half == 0 && i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        half = text[i] != u'0' ? 1 : 0;
      }
    }
  }
  if (half > 0 || (half == 0 && whole % 2 == 1)) {
    ++whole;
  }
  // The sign is applied after rounding, then the value is clamped to 16 bits.
  return static_cast<int>(std::clamp<int64_t>(negative ? -whole : whole, -32768, 32767));
}

[[noreturn]] void RaiseCount(std::u16string_view message, std::u16string_view quantifier) {
  Raise(kCountError, u"DoRegExpr", std::u16string(message) + std::u16string(quantifier));
}

// A counted repetition, as the one pattern it is tried as.
std::u16string CountedTry(const std::u16string& atom, std::u16string_view quantifier,
                          const std::u16string& rest) {
  const bool lazy = quantifier.ends_with(u'?');
  const std::u16string_view counted =
      lazy ? quantifier.substr(0, quantifier.size() - 1) : quantifier;
  const std::u16string_view inner = counted.substr(1, counted.size() - 2);
  int lower = 0;
  int upper = 0;
  // {n,} becomes n copies plus one more under * or *?, so a{2,} becomes aaa* before the rest.
  if (counted.ends_with(u",}")) {
    lower = Count(inner);
    if (lower < 0) {
      RaiseCount(u"Count is less than zero in regular expression ", counted);
    }
    return Joined({Times(atom, lower), atom, lazy ? u"*?" : u"*", rest});
  }
  // For {m,n}, the order check comes before the sign check, so {-2,-1} reports a negative limit
  // while {3,1} reports the order. A missing side reads as 0, so {,2} is {0,2}.
  if (const size_t comma = inner.find(u','); comma != std::u16string_view::npos) {
    lower = Count(inner.substr(0, comma));
    upper = Count(inner.substr(comma + 1));
    if (lower > upper) {
      RaiseCount(u"Upper limit is less than lower limit in regular expression ", counted);
    }
    if (lower < 0 || upper < 0) {
      RaiseCount(u"Upper or lower limit is less than zero in regular expression ", counted);
    }
  } else {
    // {n} means exactly n copies.
    lower = upper = Count(inner);
    if (lower < 0) {
      RaiseCount(u"Count is less than zero in regular expression ", counted);
    }
  }
  if (upper == 0) {
    return rest; // no copy at all
  }
  // (A(A(A)?)?)?: each optional copy nested in the one before.
  const std::u16string_view close = lazy ? u")??" : u")?";
  const auto optional = static_cast<size_t>(upper - lower);
  // The length is computed before building, so a huge count raises the runaway error instead of
  // allocating.
  const size_t length =
      atom.size() * static_cast<size_t>(upper) + optional * (1 + close.size()) + rest.size();
  if (length > kLongestPattern) {
    RaiseRunaway();
  }
  std::u16string tried = Times(atom, lower);
  for (size_t i = 0; i < optional; ++i) {
    tried += u"(" + atom;
  }
  for (size_t i = 0; i < optional; ++i) {
    tried += close;
  }
  return tried + rest;
}

// The patterns a quantified atom followed by rest is tried as, in order.
std::vector<std::u16string> RepeatTries(const std::u16string& atom,
                                        const std::u16string& quantifier,
                                        const std::u16string& rest) {
  // Greedy star tries one copy followed by the starred atom again before skipping the atom; the
  // lazy form swaps that order. Plus is one copy followed by the starred atom. ? tries the copy
  // first, then the bare rest.
  if (quantifier == u"*") {
    return {Joined({atom, atom, u"*", rest}), rest};
  }
  if (quantifier == u"*?") {
    return {rest, Joined({atom, atom, u"*?", rest})};
  }
  if (quantifier == u"+") {
    return {Joined({atom, atom, u"*", rest})};
  }
  if (quantifier == u"+?") {
    return {Joined({atom, atom, u"*?", rest})};
  }
  if (quantifier == u"?") {
    return {Joined({atom, rest}), rest};
  }
  if (quantifier == u"??") {
    return {rest, Joined({atom, rest})};
  }
  return {CountedTry(atom, quantifier, rest)};
}

// One pattern per alternative of the group's body, between its markers and
// followed by rest.
std::vector<std::u16string> GroupTries(const std::u16string& group, const std::u16string& rest) {
  std::u16string body = group.substr(1, group.size() - 2);
  std::u16string opening;
  std::u16string closing;
  // A capturing group keeps its markers around every alternative, so whichever alternative
  // succeeds records the capture. A group without markers is split as it is.
  if (MarkerAt(body) > 0 && MarkerAt(body.substr(body.size() - 1)) > 0) {
    opening = body.substr(0, 1);
    closing = body.substr(body.size() - 1);
    body = body.size() >= 2 ? body.substr(1, body.size() - 2) : std::u16string();
  }
  std::vector<std::u16string> tries;
  bool more = true;
  // Each split leaves the first alternative in body and the rest in others. So marker, a|b,
  // marker, then rest yields marker a marker rest, followed by marker b marker rest.
  while (more) {
    std::u16string others;
    more = SplitTopLevel(body, others);
    tries.push_back(Joined({opening, body, closing, rest}));
    body = others;
  }
  return tries;
}

class Engine {
public:
  Engine(MatchState& state, int64_t stepLimit) : s_(state), stepLimit_(stepLimit) {}

  // Start positions run from 1 to size + 1, so an empty match at the very end is possible.
  // MatchEnd is the number of characters consumed up to the match's end: for ab in xaby the rest
  // is y, giving 4 - 1 = 3.
  bool Scan(const std::u16string& pattern) {
    const std::u16string& text = s_.SearchText;
    for (size_t i = 1; i <= text.size() + 1; ++i) {
      std::u16string rest = text.substr(i - 1);
      if (DoRegExpr(rest, pattern)) {
        s_.MatchStart = static_cast<int32_t>(i);
        s_.MatchEnd = static_cast<int32_t>(text.size() - rest.size());
        return true;
      }
    }
    return false;
  }

private:
  // pattern is taken by value because the split and the atom cut change it. An empty pattern
  // matches without consuming anything. Depth and step count are both checked on every entry; a
  // raise leaves NestingLevel raised, and Begin resets it on the next call.
  bool DoRegExpr(std::u16string& text, std::u16string pattern) {
    if (pattern.empty()) {
      return true;
    }
    if (++s_.NestingLevel > kDeepest || ++steps_ > stepLimit_) {
      RaiseRunaway();
    }
    bool result = false;
    std::u16string rest;
    if (SplitTopLevel(pattern, rest)) {
      // Everything before the first top-level | is one alternative and the rest is another, tried
      // in that order.
      result = TryPattern(text, pattern) || TryPattern(text, rest);
    } else {
      // Group records are saved so a failing branch leaves no captures behind; this keeps group 1
      // empty for (a)|b on b.
      const std::vector<SubMatchRecord> saved(s_.SubMatches.begin() + 1,
                                              s_.SubMatches.begin() + 1 + s_.SubMatchCount);
      std::u16string quantifier;
      const std::u16string atom = CutAtom(pattern, quantifier);
      if (!quantifier.empty()) {
        for (const auto& attempt : RepeatTries(atom, quantifier, pattern)) {
          if (TryPattern(text, attempt)) {
            result = true;
            break;
          }
        }
      } else {
        result = SingleAtom(text, atom, pattern);
      }
      if (!result) {
        std::copy(saved.begin(), saved.end(), s_.SubMatches.begin() + 1);
      }
    }
    --s_.NestingLevel;
    return result;
  }

  // Works on a copy, so text moves on only when the pattern matches.
  bool TryPattern(std::u16string& text, const std::u16string& pattern) {
    std::u16string copy = text;
    if (DoRegExpr(copy, pattern)) {
      text = copy;
      return true;
    }
    return false;
  }

  // Tells atoms apart by their first and last characters, in this order: lookahead, group, bracket
  // expression, marker, then everything else.
  bool SingleAtom(std::u16string& text, const std::u16string& atom, const std::u16string& rest) {
    if ((atom.starts_with(u"(?!") || atom.starts_with(u"(?=")) && atom.ends_with(u')')) {
      std::u16string copy = text;
      // The lookahead body runs on a copy and consumes nothing. Captures made inside it stay when
      // it succeeds, as (?=(a))a shows.
      const bool found = DoRegExpr(copy, atom.substr(3, atom.size() - 4));
      return found == (atom[2] == u'=') && TryPattern(text, rest);
    }
    if (atom.starts_with(u'(') && atom.ends_with(u')')) {
      for (const auto& attempt : GroupTries(atom, rest)) {
        if (TryPattern(text, attempt)) {
          return true;
        }
      }
      return false;
    }
    if (atom.starts_with(u'[') && atom.ends_with(u']')) {
      return MatchBrackets(text, atom) && TryPattern(text, rest);
    }
    // A single marker character records a group boundary at the current position and consumes
    // nothing.
    if (atom.size() == 1 && MarkerAt(atom) > 0) {
      Mark(MarkerAt(atom), Position(text));
      return TryPattern(text, rest);
    }
    std::u16string copy = text;
    if (MatchAtom(copy, atom) && TryPattern(copy, rest)) {
      text = copy;
      return true;
    }
    return false;
  }

  // A group's marker: the first opens the group, the second closes it.
  void Mark(int group, int32_t position) {
    SubMatchRecord& record = s_.SubMatches[static_cast<size_t>(group)];
    // A record is reopened when it was never opened or was already closed, so each repetition of a
    // group starts afresh. Closing stores the position just before the marker: for (a) at the
    // start, the opening marker sees 1 and the closing one sees 2, so End is 1.
    if (record.OpenLevel == 0 || record.Closed) {
      record.OpenLevel = s_.NestingLevel;
      record.Closed = false;
      record.Start = position;
    } else if (record.OpenLevel > 0) {
      record.Closed = true;
      record.End = position - 1;
    }
  }

  // The 1-based position of text's front within SearchText, of which text is a suffix.
  int32_t Position(const std::u16string& text) const {
    return static_cast<int32_t>(s_.SearchText.size() - text.size() + 1);
  }

  bool Option(int32_t option) const { return (s_.MatchOptions & option) != 0; }

  // Lower-cases character by character, and only under ignore-case.
  std::u16string Folded(std::u16string text) const {
    if (Option(kIgnoreCase)) {
      for (auto& c : text) {
        c = Lower(c);
      }
    }
    return text;
  }

  static void Consume(std::u16string& text, size_t count) {
    text.erase(0, std::min(count, text.size()));
  }

  bool MatchAtom(std::u16string& text, const std::u16string& atom) {
    // c is the folded first character, or empty at the end of the text.
    const std::u16string c = Folded(text.substr(0, 1));
    if (atom == u"^") {
      // ^ holds at the start, or under multiline just after a CR LF.
      return AtTextStart(text) || (Option(kMultiline) && TextBefore(text, 2) == kCrLf);
    }
    if (atom == u"$") {
      // Without multiline, $ holds at the end or when only a final CR LF remains; with multiline,
      // it holds before any CR LF.
      return c.empty() || (Option(kMultiline) ? text.starts_with(kCrLf) : text == kCrLf);
    }
    if (atom == u".") {
      // The dot refuses the CR LF pair and its LF half unless single-line mode is on, but a lone
      // CR or LF is taken.
      if (c.empty() || (!Option(kSingleLine) && (text.starts_with(kCrLf) ||
                                                 (c == u"\n" && TextBefore(text, 1) == u"\r")))) {
        return false;
      }
      Consume(text, 1);
      return true;
    }
    if (atom.size() == 2 && atom[0] == u'\\') {
      // \1 to \9 are back-references.
      if (const char16_t e = atom[1]; e >= u'1' && e <= u'9') {
        return BackReference(text, e - u'0', atom);
      }
      if (atom == u"\\A") {
        return AtTextStart(text);
      }
      if (atom == u"\\Z") {
        return c.empty() || text == kCrLf;
      }
      if (atom == u"\\n") {
        // Outside a class, \n consumes exactly the CR LF pair; a lone LF does not match it.
        const bool pair = text.starts_with(kCrLf);
        Consume(text, pair ? 2 : 0);
        return pair;
      }
      if (atom == u"\\b" || atom == u"\\B") {
        return WordBoundary(text) == (atom == u"\\b");
      }
    }
    // A literal, escaped or not; a lone backslash stands for nothing.
    const std::u16string literal = atom.starts_with(u'\\') ? atom.substr(1) : atom;
    // One character is compared after folding both sides. An empty literal equals c only at the
    // end of the text.
    if (c != Folded(literal)) {
      return false;
    }
    Consume(text, 1);
    return true;
  }

  bool BackReference(std::u16string& text, int n, const std::u16string& escape) {
    // A number past the pattern's group count raises only when matching reaches it. A group that
    // has not closed fails the match instead.
    if (n > s_.SubMatchCount) {
      Raise(kSyntaxError, u"MatchAtom",
            u"Not so many sub-expressions in this regular expression: " + escape);
    }
    const SubMatchRecord& record = s_.SubMatches[static_cast<size_t>(n)];
    if (!record.Closed) {
      return false;
    }
    const std::u16string captured = Captured(record);
    if (Folded(text.substr(0, captured.size())) != Folded(captured)) {
      return false;
    }
    Consume(text, captured.size());
    return true;
  }

  // Returns empty for a group that closed right after opening, where End is Start - 1.
  std::u16string Captured(const SubMatchRecord& record) const {
    const auto start = static_cast<size_t>(record.Start - 1);
    if (start >= s_.SearchText.size() || record.End < record.Start) {
      return {};
    }
    return s_.SearchText.substr(start, static_cast<size_t>(record.End - record.Start + 1));
  }

  // At a word character, there is a boundary at the text start or after a non-word character.
  // Elsewhere, including the end of the text, there is a boundary only after a word character.
  bool WordBoundary(const std::u16string& text) {
    const std::u16string word = ExpandEscapes(u"\\w");
    std::u16string copy = text;
    std::u16string before = TextBefore(text, 1);
    if (MatchBrackets(copy, word)) {
      return AtTextStart(text) || MatchBrackets(before, ExpandEscapes(u"\\W"));
    }
    return MatchBrackets(before, word);
  }

  // Negation is stripped first, and an empty text fails before any member is read. Members are
  // tried in order until one fits, and a range is checked for validity only when reached.
  // Unnegated, the match consumes what the member matched, which is two characters for the CR LF
  // member; negated, it consumes one.
  bool MatchBrackets(std::u16string& text, const std::u16string& expression) {
    std::u16string content = expression.substr(1, expression.size() - 2);
    const bool negated = content.starts_with(u'^');
    if (negated) {
      content.erase(0, 1);
    }
    if (text.empty()) {
      return false;
    }
    const std::u16string c1 = Folded(text.substr(0, 1));
    // c2 is padded with a blank when only one character remains, so it can never equal CR LF.
    const std::u16string c2 = Folded(text.size() >= 2 ? text.substr(0, 2) : text + u" ");
    size_t i = 0;
    size_t matched = 0;
    while (i < content.size() && matched == 0) {
      const std::u16string x = Member(content, i);
      // After Member, i points past x. A - with something after it makes a range, so a leading or
      // trailing - stays literal.
      if (i + 1 < content.size() && content[i] == u'-') {
        ++i;
        const std::u16string y = Member(content, i);
        if (x.size() > 1 || y.size() > 1) {
          Raise(kCountError, u"MatchSquareBrackets",
                u"Range start or end longer than 1 character: [" + WithoutMarkers(content) + u"]");
        }
        // Ranges compare single folded UTF-16 units.
        if (x > y) {
          Raise(kCountError, u"MatchSquareBrackets",
                u"Invalid range in regular expression [" + content + u"]");
        }
        matched = x <= c1 && c1 <= y ? 1 : 0;
      } else if (c1 == x) {
        matched = 1;
      } else if (x == kCrLf && c2 == x) {
        matched = 2;
      }
    }
    if ((matched > 0) == negated) {
      return false;
    }
    Consume(text, negated ? 1 : matched);
    return true;
  }

  // One member character of a class: an escaped "n" or "N" is the CR LF pair.
  std::u16string Member(const std::u16string& content, size_t& i) const {
    std::u16string x;
    if (content[i] == u'\\' && i + 1 < content.size()) {
      const char16_t escaped = content[i + 1];
      x = escaped == u'n' || escaped == u'N' ? kCrLf : std::u16string(1, escaped);
      i += 2;
    } else {
      x = content.substr(i, 1);
      i += 1;
    }
    // Members are folded like the text, so ignore-case applies to both sides.
    return Folded(x);
  }

  // Returns the k characters before text's front in SearchText, or an empty string when fewer
  // exist.
  std::u16string TextBefore(const std::u16string& text, size_t k) const {
    const size_t before = s_.SearchText.size() - text.size();
    return before < k ? std::u16string() : s_.SearchText.substr(before - k, k);
  }

  // text is a suffix of SearchText, so equal strings mean the front is at the start.
  bool AtTextStart(const std::u16string& text) const { return text == s_.SearchText; }

  MatchState& s_;
  int64_t stepLimit_;
  int64_t steps_ = 0;
};

// Checks the options and clears the state for a new call.
void Begin(MatchState& state, std::u16string_view text, int32_t options) {
  // Refused before anything is cleared, so the previous match stays readable.
  if ((options & kSingleLine) != 0 && (options & kMultiline) != 0) {
    Raise(kArgumentError, u"RegExpr",
          u"Cannot specify both reSingleLine and reMultiline at the same time.");
  }
  state.MatchFound = false;
  state.MatchStart = 0;
  state.MatchEnd = 0;
  // Clears only the records the previous call used.
  for (int i = 1; i <= std::min<int>(state.SubMatchCount, kMostGroups); ++i) {
    state.SubMatches[static_cast<size_t>(i)] = SubMatchRecord{};
  }
  state.SubMatchCount = 0;
  state.SearchText = text;
  state.NestingLevel = 0;
  state.MatchOptions = options;
}

} // namespace

// Runs Begin, then escape expansion, then group rewriting, whose count goes straight into
// SubMatchCount, then the scan. A raise in any of the last three leaves MatchFound false, because
// Begin has already cleared it.
bool RegExpr(MatchState& state, std::u16string_view text, std::u16string_view pattern,
             int32_t options, int64_t stepLimit) {
  Begin(state, text, options);
  const std::u16string internal = RewriteGroups(ExpandEscapes(pattern), state.SubMatchCount);
  state.MatchFound = Engine(state, stepLimit).Scan(internal);
  return state.MatchFound;
}

} // namespace reference
