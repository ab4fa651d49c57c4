/*
 * Runs RegExpr calls on a MatchState and answers read-backs from what the last call left in it.
 * BeginRegExpr checks the options and resets the state, the matcher's Scan searches,
 * RegExprIndexIn turns the stored 1-based, inclusive match bounds into a position and length, and
 * RegExprResultIn cuts that piece from the kept copy of the text. The public functions all use one
 * function-local static Module, so every call shares one state and one matcher, and each call
 * overwrites what the previous one left for reading back.
 */
#include "regex/RegExpr.h"

#include <algorithm>

#include "regex/Matcher.h"
#include "regex/RegExprState.h"

namespace modRegEx {
namespace detail {
namespace {

constexpr std::u16string_view kNoMatch =
    u"No match on last call to RegExpr, or RegExpr not called at all";

void RequireMatch(const MatchState& state, std::u16string_view routine) {
  if (!state.MatchFound) {
    RaiseRegExprError(kNoMatch, kErrNoMatch, routine);
  }
}

} // namespace

void BeginRegExpr(MatchState& state, std::u16string_view text, int32_t options) {
  if ((options & reSingleLine) != 0 && (options & reMultiline) != 0) {
    RaiseRegExprError(u"Cannot specify both reSingleLine and reMultiline at the same time.",
                      kErrArgument, u"RegExpr");
  }
  state.MatchFound = false;
  state.MatchStart = 0;
  state.MatchEnd = 0;
  // Only records from index 1 up to the previous call's group count, capped at kMaxSubMatches, can
  // hold old values, so only those are reset; a negative count clears none.
  const int cleared = std::min<int>(state.SubMatchCount, kMaxSubMatches);
  std::fill_n(state.SubMatches.begin() + 1, std::max(cleared, 0), SubMatchRecord{});
  state.SubMatchCount = 0;
  // A plain copy into the kept buffer: assign() checks for overlaps first.
  state.SearchText.resize(text.size());
  std::copy(text.begin(), text.end(), state.SearchText.begin());
  state.NestingLevel = 0;
  state.MatchOptions = options;
}

bool RegExprIn(MatchState& state, Matcher& matcher, std::u16string_view text,
               std::u16string_view pattern, int32_t options) {
  BeginRegExpr(state, text, options);
  state.MatchFound = matcher.Scan(state, pattern);
  // When Scan raises, these lines are skipped and MatchFound stays false from BeginRegExpr; the
  // next call resets the level again.
  state.NestingLevel = 0;
  return state.MatchFound;
}

void RegExprIndexIn(const MatchState& state, int32_t resultType, int32_t& position,
                    int32_t& length) {
  constexpr std::u16string_view kRoutine = u"RegExprIndex";
  RequireMatch(state, kRoutine);
  if (resultType < -3 || resultType > kMaxSubMatches) {
    RaiseRegExprError(u"Invalid value, parameter ResultType = " + DecimalText(resultType),
                      kErrArgument, kRoutine);
  }
  // After a match with 2 groups, asking for group 3 lands here, although 3 passed the range check
  // above.
  if (resultType > state.SubMatchCount) {
    RaiseRegExprError(u"No match stored for regular sub-expression #" + DecimalText(resultType),
                      kErrArgument, kRoutine);
  }
  switch (resultType) {
  case -3:
    position = state.MatchStart;
    // MatchEnd is inclusive: a match from 3 to 5 has length 3; in a 10-character text, -2 then
    // gives position 1, length 2, and -1 position 6, length 5.
    length = state.MatchEnd - state.MatchStart + 1;
    return;
  case -2:
    position = 1;
    length = state.MatchStart - 1;
    return;
  case -1:
    position = state.MatchEnd + 1;
    length = static_cast<int32_t>(state.SearchText.size()) - state.MatchEnd;
    return;
  case 0:
    // Both outputs carry the group count, so with no groups the position is 0 and RegExprResult
    // gives nothing instead of a count.
    position = state.SubMatchCount;
    length = state.SubMatchCount;
    return;
  default: {
    const SubMatchRecord& record = state.SubMatches[resultType];
    position = record.Closed ? record.Start : 0;
    length = record.Closed ? record.End - record.Start + 1 : 0;
  }
  }
}

RegExprValue RegExprResultIn(const MatchState& state, int32_t resultType) {
  RequireMatch(state, u"RegExprResult");
  int32_t position = 0;
  int32_t length = 0;
  RegExprIndexIn(state, resultType, position, length);
  // Position 0 comes from an unclosed group or from zero groups; a match that ends at the text's
  // last character still gives -1 position size+1 and length 0, which the clamp below turns into
  // an empty string.
  if (position <= 0) {
    return std::monostate{};
  }
  if (resultType == 0) {
    return state.SubMatchCount;
  }
  const std::u16string_view text = state.SearchText;
  const auto start = std::min(static_cast<size_t>(position - 1), text.size());
  return std::u16string(text.substr(start, static_cast<size_t>(std::max(length, 0))));
}

} // namespace detail

namespace {

// The module's one state and the matcher that keeps its compiled patterns.
struct Module {
  MatchState state;
  detail::Matcher matcher;
};

Module& TheModule() {
  static Module module;
  return module;
}

} // namespace

const MatchState& detail::ModuleState() {
  return TheModule().state;
}

bool RegExpr(std::u16string_view text, std::u16string_view pattern, int32_t options) {
  Module& module = TheModule();
  return detail::RegExprIn(module.state, module.matcher, text, pattern, options);
}

RegExprValue RegExprResult(int32_t resultType) {
  return detail::RegExprResultIn(TheModule().state, resultType);
}

void RegExprIndex(int32_t resultType, int32_t& position, int32_t& length) {
  detail::RegExprIndexIn(TheModule().state, resultType, position, length);
}

bool IsFullMatch(std::u16string_view text, std::u16string_view pattern) {
  Module& module = TheModule();
  // Runs with options 0 and overwrites the module's state, so later read-backs describe this
  // match.
  if (!detail::RegExprIn(module.state, module.matcher, text, pattern, 0)) {
    return false;
  }
  // The matched text equals the whole text exactly when it spans all of it.
  return module.state.MatchStart == 1 && module.state.MatchEnd == static_cast<int32_t>(text.size());
}

} // namespace modRegEx
