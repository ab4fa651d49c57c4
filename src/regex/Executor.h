#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "regex/CaseFold.h"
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
  // What a step that may go on in the step loop did: matched the rest of the
  // pattern, failed, or left its last try (next, at pos) to the loop.
  enum class Way : uint8_t { Matched, Failed, Continues };

  bool AnyButLastMatches(size_t& pos, Step step);
  Way OptionalAtom(size_t& pos, Step step, StepId& next);
  bool CanOnlyFailAt(StepId id, size_t from, size_t count);
  bool Lookahead(size_t pos, Step step);
  Way GreedyLoop(size_t& pos, Step step, StepId& next);
  bool LazyLoop(size_t& pos, Step step);
  Way CountedRepeat(size_t& pos, Step step, StepId& next);
  bool MandatoryCopies(size_t& pos, Step atom, int copies);
  Way OptionalLayers(size_t& pos, Step atom, int layers, StepId rest);

  // Takes one step one level deeper.
  void Enter() {
    if (++state_.NestingLevel > kMaxNestingLevel || ++steps_ > stepLimit_) {
      RaiseRunaway();
    }
  }
  // Takes one step at the given level.
  void EnterAt(size_t level) {
    state_.NestingLevel = static_cast<int16_t>(std::min<size_t>(level, kMaxNestingLevel + 1));
    if (level > kMaxNestingLevel || ++steps_ > stepLimit_) {
      RaiseRunaway();
    }
  }
  void CountSteps(size_t steps);
  // How many tests, at steps offset, offset + stride, ... from the current
  // step, fit under the nesting limit and the step limit.
  size_t TestsThatFit(int stride, int offset) const {
    const int64_t room =
        std::min<int64_t>(kMaxNestingLevel - state_.NestingLevel, stepLimit_ - steps_);
    return room < offset ? 0 : static_cast<size_t>((room - offset) / stride + 1);
  }
  [[noreturn]] static void RaiseRunaway();

  // Whether a one-character atom (literal, dot or class) matches at. None
  // matches at the end of the text.
  [[gnu::always_inline]] bool OneCharacterAtom(Step atom, size_t at) const {
    if (at >= text_.size()) {
      return false;
    }
    if (atom.kind() == StepKind::Class) {
      const CharClass& members = ClassOf(atom);
      return members.IsPlain() ? members.Accepts(text_[at]) : members.Match(text_, at) == 1;
    }
    if (atom.kind() == StepKind::Literal) {
      return Same(text_[at], atom.literal());
    }
    return DotMatches(at);
  }
  // How many one-character matches of atom follow each other from pos, up to
  // limit of them.
  [[gnu::always_inline]] size_t RunOf(Step atom, size_t pos, size_t limit) const {
    const size_t end = std::min(text_.size(), pos + limit);
    if (pos >= end) {
      return 0;
    }
    if (atom.kind() == StepKind::Class && ClassOf(atom).IsPlain()) {
      return ClassOf(atom).PlainRun(text_.data() + pos, text_.data() + end);
    }
    size_t at = pos;
    while (at < end && OneCharacterAtom(atom, at)) {
      ++at;
    }
    return at - pos;
  }
  int Consumed(Step step, size_t pos) const;
  int AtomLength(Step atom, size_t at) const;
  bool DotMatches(size_t at) const;
  bool IsFinalCrLf(size_t at) const;
  int BackReferenceLength(int group, size_t pos) const;
  bool AtWordBoundary(size_t at) const;
  bool IsWordChar(size_t at) const;
  bool Same(char16_t a, char16_t b) const {
    return ignoreCase_ ? LowerChar(a) == LowerChar(b) : a == b;
  }
  // "^" and "$": CR LF ends a line only with reMultiline, or else when it
  // ends the text.
  bool AtLineStart(size_t at) const { return at == 0 || (multiline_ && at >= 2 && CrLfAt(at - 2)); }
  bool AtLineEnd(size_t at) const {
    return at >= text_.size() || (multiline_ ? CrLfAt(at) : IsFinalCrLf(at));
  }
  bool CrLfAt(size_t at) const {
    return at + 1 < text_.size() && text_[at] == u'\r' && text_[at + 1] == u'\n';
  }
  const CharClass& ClassOf(Step step) const {
    return program_.Class(step.classIndex(), ignoreCase_);
  }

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
  // Steps of tries skipped because they could only fail (CanOnlyFailAt), to
  // be taken if the walk fails back to the innermost Do.
  int64_t owed_ = 0;
};

} // namespace modRegEx::detail
