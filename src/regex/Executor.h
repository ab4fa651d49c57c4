#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/Compiler.h"
#include "regex/MatchState.h"
#include "regex/Program.h"

namespace modRegEx::detail {

// Matcher steps one call may take before it counts as runaway work.
inline constexpr int64_t kMaxMatcherSteps = 20'000'000;

// The backtracking walk of one call over the search text. It takes the steps
// that the language's rules define, at the nesting levels they define, and
// counts them: each step is one level deeper than the step that tried it, the
// walk raises the iteration error above kMaxNestingLevel levels or
// kMaxMatcherSteps steps, and a step that fails puts the sub-match records
// back as they were when it began.
class Executor {
public:
  // saves holds one slot of sub-match records per nesting level; stepLimit
  // is kMaxMatcherSteps but for tests of the limit itself.
  Executor(Compiler& compiler, MatchState& state, std::vector<SubMatchRecord>& saves,
           int64_t stepLimit);

  // Tries the start positions in increasing order; the first that matches
  // sets MatchStart and MatchEnd.
  bool Scan(CompiledPattern& compiled);

private:
  bool Do(size_t& pos, StepId id);
  bool Try(size_t& pos, StepId id);
  bool Chain(size_t& pos, StepId id);
  bool AnyButLastMatches(size_t& pos, const Step& step);
  bool OptionalAtomTaken(size_t& pos, const Step& step);
  bool Lookahead(size_t pos, const Step& step);
  bool GreedyLoop(size_t& pos, const Step& step);
  bool LazyLoop(size_t& pos, const Step& step);
  bool CountedRepeat(size_t& pos, const Step& step);
  bool MandatoryCopies(size_t& pos, const Step& atom, int copies);
  bool OptionalLayers(size_t& pos, const Step& atom, int layers, StepId rest);
  size_t RunOf(const Step& atom, size_t pos, size_t limit) const;

  void Enter();
  void EnterAt(size_t level);
  void CountSteps(size_t steps);
  size_t TestsThatFit(int stride, int offset) const;

  int Consumed(const Step& step, size_t pos) const;
  bool OneCharacterAtom(const Step& atom, size_t at) const;
  int AtomLength(const Step& atom, size_t at) const;
  bool DotMatches(size_t at) const;
  bool IsFinalCrLf(size_t at) const;
  int BackReferenceLength(int group, size_t pos) const;
  bool AtWordBoundary(size_t at) const;
  bool IsWordChar(size_t at) const;
  bool Same(char16_t a, char16_t b) const;
  bool CrLfAt(size_t at) const;
  const CharClass& ClassOf(const Step& step) const;

  Compiler& compiler_;
  const Program& program_;
  MatchState& state_;
  std::vector<SubMatchRecord>& saves_;
  int64_t stepLimit_;
  std::u16string_view text_;
  bool ignoreCase_;
  bool singleLine_;
  bool multiline_;
  int64_t steps_ = 0;
};

} // namespace modRegEx::detail
