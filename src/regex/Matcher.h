#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "regex/CharClass.h"
#include "regex/MatchState.h"
#include "regex/RegExprError.h"

namespace modRegEx::detail {

// Matcher steps one call may take before it counts as runaway work.
inline constexpr int64_t kMaxMatcherSteps = 20'000'000;

// The backtracking matcher. It matches pattern texts exactly as the engine's
// rules define them, but each distinct pattern text is analysed only once:
// its step (alternation, quantifier tries, group, class, atom) is kept with
// the ids of the pattern texts it tries next. Matching then walks these steps
// by id over positions in the search text, without copying text or pattern.
// Steps are kept across calls, so repeated validation reuses them.
class Matcher {
public:
  Matcher();
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Compiles pattern (escapes, groups), sets state.SubMatchCount and scans
  // state.SearchText for the first match, filling MatchStart and MatchEnd.
  bool Scan(MatchState& state, std::u16string_view pattern);

private:
  enum class Step : uint8_t;
  struct Plan;
  struct FrontEnd;
  struct ClassEntry;
  class Run;
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const noexcept;
  };

  FrontEnd& Compile(std::u16string_view pattern);
  int64_t LaterStartCost(FrontEnd& frontEnd, bool multiline);
  int64_t StepsToFailAfterStart(uint32_t id, bool multiline, int depth);
  uint32_t Intern(std::u16string text);
  Plan PlanFor(uint32_t id);
  Plan Build(uint32_t id);
  Plan QuantifierPlan(uint32_t id, std::u16string_view quantifier,
                      const std::vector<std::u16string>& tries);
  bool IsOneCharacterAtom(const Plan& plan);
  bool IsOptionalLayer(const Plan& plan);
  Plan AtomPlan(const std::u16string& atom, std::u16string_view rest);
  Plan TriesPlan(const std::vector<std::u16string>& tries);
  uint32_t ClassFor(std::u16string_view expression);
  const CharClass& Class(uint32_t index, bool ignoreCase) const;
  void Clear();

  std::deque<std::u16string> texts_;
  std::unordered_map<std::u16string_view, uint32_t, TextHash, std::equal_to<>> ids_;
  std::vector<Plan> plans_;
  std::vector<uint32_t> children_;
  std::vector<RegExprError> errors_;
  std::vector<std::unique_ptr<ClassEntry>> classes_;
  std::unordered_map<std::u16string_view, uint32_t, TextHash, std::equal_to<>> classIds_;
  std::unordered_map<std::u16string, FrontEnd, TextHash, std::equal_to<>> frontEnds_;
  std::vector<SubMatchRecord> saves_; // one slot of records per nesting level
  size_t heldCharacters_ = 0;
  std::unique_ptr<CharClass> wordClass_[2];
};

} // namespace modRegEx::detail
