/*
 * Rewrites a pattern's parentheses into the internal group form, and keeps the capture records
 * that the markers of that form drive during matching. ProcessParentheses walks the pattern once
 * with an explicit stack of Level entries. It uses CutParenthesesLength and
 * CutSquareBracketsLength to step over whole groups and bracket expressions. CreateMatch numbers
 * capturing groups in the order their opening parentheses appear, so "(a(b))" gives the outer
 * group 1 and the inner group 2. While matching, OpenSubMatch, CloseSubMatch and MarkSubMatch set
 * a group's SubMatchRecord, and SubMatchText reads the captured span back from SearchText.
 */
#include "regex/Groups.h"

#include <algorithm>
#include <vector>

#include "regex/RegExprError.h"

namespace modRegEx::detail {
namespace {

constexpr std::u16string_view kRoutine = u"ProcessParentheses";

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

enum class GroupKind { Capturing, NonCapturing, Lookahead };

// One level of group nesting being rewritten.
struct Level {
  // The unread part of this level's body; it views the pattern passed to ProcessParentheses, which
  // must outlive the walk.
  std::u16string_view rest;
  std::u16string out;
  GroupKind kind = GroupKind::NonCapturing;
  std::u16string_view prefix; // "(?=" / "(?!" for lookaheads
  char16_t marker = 0;
};

// Wraps a finished body: group 2 with body "ab" becomes "(" + char 2 + "ab" + char 2 + ")", while
// lookaheads keep their "(?=" or "(?!" opening.
std::u16string InternalForm(const Level& level) {
  std::u16string group;
  group.reserve(level.out.size() + 4);
  switch (level.kind) {
  case GroupKind::Capturing:
    group += u'(';
    group += level.marker;
    group += level.out;
    group += level.marker;
    group += u')';
    break;
  case GroupKind::NonCapturing:
    group += u'(';
    group += level.out;
    group += u')';
    break;
  case GroupKind::Lookahead:
    group += level.prefix;
    group += level.out;
    group += u')';
    break;
  }
  return group;
}

// Classifies a cut group and returns the level that rewrites its body, or
// nothing for a comment.
bool OpenLevel(std::u16string_view group, int16_t& subMatchCount, Level& level) {
  // A comment group yields no level, so ProcessParentheses drops it and its whole body from the
  // output.
  if (StartsWith(group, u"(?#")) {
    return false;
  }
  // This is the body without the outer parentheses; for the "(?" forms, substr(2) also skips the
  // two characters after "(", so "(?:ab)" leaves "ab".
  const std::u16string_view inner = group.substr(1, group.size() - 2);
  if (StartsWith(group, u"(?:")) {
    level.kind = GroupKind::NonCapturing;
    level.rest = inner.substr(2);
  } else if (StartsWith(group, u"(?=") || StartsWith(group, u"(?!")) {
    level.kind = GroupKind::Lookahead;
    level.prefix = group.substr(0, 3);
    level.rest = inner.substr(2);
  } else if (group == u"()" || group[1] != u'?') {
    level.kind = GroupKind::Capturing;
    level.marker = MarkerChar(CreateMatch(subMatchCount));
    level.rest = inner;
  } else {
    RaiseRegExprError(std::u16string(u"Invalid extended regular expression syntax: ") +
                          std::u16string(group),
                      kErrSyntax, kRoutine);
  }
  return true;
}

} // namespace

// Counts depth only outside bracket expressions and skips the character after a backslash, so
// "(a\)b)c" gives 6 and "([)])" gives 5.
size_t CutParenthesesLength(std::u16string_view text) {
  if (text.empty() || text[0] != u'(') {
    return 0;
  }
  int depth = 0;
  bool inBracket = false;
  for (size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
    case u'[':
      inBracket = true;
      break;
    case u']':
      inBracket = false;
      break;
    case u'\\':
      ++i;
      break;
    case u'(':
      depth += inBracket ? 0 : 1;
      break;
    case u')':
      depth -= inBracket ? 0 : 1;
      break;
    default:
      break;
    }
    if (depth == 0) {
      return i < text.size() ? i + 1 : 0;
    }
  }
  return 0;
}

size_t CutSquareBracketsLength(std::u16string_view text) {
  if (text.empty() || text[0] != u'[') {
    return 0;
  }
  // For "[]a]" the "]" at index 1 is skipped as a member and the length is 4; for "[^]a]" closing
  // starts at index 3, giving 5.
  const bool negated = text.size() > 1 && text[1] == u'^';
  const size_t firstClosing = negated ? 3 : 2; // 0-based index of position 4 / 3
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
    } else if (text[i] == u']' && i >= firstClosing) {
      return i + 1;
    }
  }
  return 0;
}

std::u16string CutParentheses(std::u16string& text) {
  const size_t length = CutParenthesesLength(text);
  std::u16string group = text.substr(0, length);
  text.erase(0, length);
  return group;
}

std::u16string CutSquareBrackets(std::u16string& text) {
  const size_t length = CutSquareBracketsLength(text);
  std::u16string expression = text.substr(0, length);
  text.erase(0, length);
  return expression;
}

char16_t MarkerChar(int group) {
  return static_cast<char16_t>(group);
}

int MarkerCode(std::u16string_view text) {
  if (text.empty() || text[0] < 1 || text[0] > kMaxSubMatches) {
    return 0;
  }
  return text[0];
}

// Bracket expressions and escape pairs are copied whole, so a code from 1 to 31 is dropped only
// outside them; an unclosed "[" is copied as one character.
std::u16string StripMarkers(std::u16string_view pattern) {
  std::u16string out;
  out.reserve(pattern.size());
  size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    size_t length = 1;
    if (c == u'[') {
      length = std::max<size_t>(1, CutSquareBracketsLength(pattern.substr(i)));
    } else if (c == u'\\') {
      length = std::min<size_t>(2, pattern.size() - i);
    } else if (c >= 1 && c <= 31) {
      ++i;
      continue;
    }
    out += pattern.substr(i, length);
    i += length;
  }
  return out;
}

// The count is incremented before the check, so it is already past kMaxSubMatches when the error
// is raised; group 32 is the first one rejected.
int CreateMatch(int16_t& subMatchCount) {
  ++subMatchCount;
  if (subMatchCount > kMaxSubMatches) {
    RaiseRegExprError(u"Too many subexpressions in regular expression (max " +
                          DecimalText(kMaxSubMatches) + u").",
                      kErrSyntax, u"CreateMatch");
  }
  return subMatchCount;
}

std::u16string ProcessParentheses(std::u16string_view pattern, int16_t& subMatchCount) {
  // Each group body is rewritten by the same rules; an explicit stack keeps
  // deeply nested patterns off the call stack.
  std::vector<Level> levels(1);
  levels.back().rest = pattern;
  while (true) {
    // push_back may reallocate levels, so the reference is taken fresh on each pass, and
    // level.rest is shortened before any push.
    Level& level = levels.back();
    if (level.rest.empty()) {
      if (levels.size() == 1) {
        return std::move(level.out);
      }
      // A finished inner level is wrapped and appended to its parent, so a body is emitted only
      // after its own groups are rewritten.
      std::u16string group = InternalForm(level);
      levels.pop_back();
      levels.back().out += group;
      continue;
    }
    const char16_t c = level.rest[0];
    if (c == u'(') {
      const size_t length = CutParenthesesLength(level.rest);
      if (length == 0) {
        std::u16string quoted = level.out;
        quoted += level.rest;
        RaiseRegExprError(u"Invalid regular expression: A closing ) expected: " +
                              StripMarkers(quoted),
                          kErrSyntax, kRoutine);
      }
      const std::u16string_view group = level.rest.substr(0, length);
      level.rest.remove_prefix(length);
      Level inner;
      if (OpenLevel(group, subMatchCount, inner)) {
        levels.push_back(std::move(inner));
      }
    } else if (c == u'[') {
      const size_t length = CutSquareBracketsLength(level.rest);
      if (length == 0) {
        RaiseRegExprError(u"Invalid regular expression: A closing ] expected.", kErrSyntax,
                          kRoutine);
      }
      level.out += level.rest.substr(0, length);
      level.rest.remove_prefix(length);
    } else {
      const size_t length = c == u'\\' ? std::min<size_t>(2, level.rest.size()) : 1;
      level.out += level.rest.substr(0, length);
      level.rest.remove_prefix(length);
    }
  }
}

void OpenSubMatch(MatchState& state, std::u16string& atom, int32_t position) {
  const int n = MarkerCode(atom);
  if (n == 0) {
    return;
  }
  SubMatchRecord& record = state.SubMatches[n];
  // Only a group that was never opened, or is already closed, is opened; a marker met while the
  // group is open stays in atom.
  if (record.OpenLevel == 0 || record.Closed) {
    record.OpenLevel = state.NestingLevel;
    record.Closed = false;
    record.Start = position;
    atom.clear();
  }
}

void CloseSubMatch(MatchState& state, std::u16string& atom, int32_t position) {
  const int n = MarkerCode(atom);
  if (n == 0) {
    return;
  }
  SubMatchRecord& record = state.SubMatches[n];
  if (record.OpenLevel > 0) {
    record.Closed = true;
    // End is the last position inside the group: opening at 3 and closing at 6 gives End 5;
    // closing where it opened gives End = Start - 1, an empty capture.
    record.End = position - 1;
    atom.clear();
  }
}

void MarkSubMatch(MatchState& state, int group, int32_t position) {
  SubMatchRecord& record = state.SubMatches[group];
  if (record.OpenLevel == 0 || record.Closed) {
    record.OpenLevel = state.NestingLevel;
    record.Closed = false;
    record.Start = position;
  } else if (record.OpenLevel > 0) {
    record.Closed = true;
    record.End = position - 1;
  }
}

std::u16string_view SubMatchText(const MatchState& state, int group) {
  const SubMatchRecord& record = state.SubMatches[group];
  const std::u16string_view text = state.SearchText;
  // Start is 1-based; a record holding no capture has Start 0, which wraps to the largest size_t
  // and yields an empty view.
  const auto start = static_cast<size_t>(record.Start - 1);
  if (start >= text.size()) {
    return {};
  }
  const int32_t length = record.End - record.Start + 1;
  return text.substr(start, static_cast<size_t>(length));
}

} // namespace modRegEx::detail
