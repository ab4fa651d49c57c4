#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "regex/CharClass.h"
#include "regex/Program.h"
#include "regex/RegExprError.h"

namespace modRegEx::detail {

// Returned by Compiler::LaterStartCost for patterns that may do more than fail
// at a later start position.
inline constexpr int64_t kNotAnchored = -1;

// A pattern as the user wrote it, compiled: its first step, its number of
// capturing groups, or the error that compiling it raised.
struct CompiledPattern {
  StepId root = kEmptyPattern;
  int16_t subMatchCount = 0;
  std::optional<RegExprError> error;
  // Steps an attempt at a later start position takes to fail, without and
  // with reMultiline; kNotAnchored when it may do more than fail.
  std::optional<int64_t> laterStartCost[2];
};

// Turns pattern texts into steps of the program. Each distinct internal
// pattern text is analysed once, when the matcher first reaches it, so that
// faults are raised exactly when the matcher meets them and huge counted
// repetitions unroll only as far as they are matched. Everything compiled is
// kept across calls until the cache grows too large.
class Compiler {
public:
  Compiler();

  // Escape expansion and group rewriting of a user pattern; cached.
  CompiledPattern& Compile(std::u16string_view pattern);

  // The step of a pattern text, compiled on first use. Raises the iteration
  // error when one call makes the cache hold runaway amounts of text.
  Step StepAt(StepId id) {
    const Step step = program_.StepAt(id);
    return step.IsBuilt() ? step : Build(id);
  }
  const Program& program() const { return program_; }

  // The anchoring analysis: steps an attempt at any start position after the
  // first takes to fail, when every way through the pattern meets a
  // start-of-text anchor first; kNotAnchored otherwise.
  int64_t LaterStartCost(CompiledPattern& compiled, bool multiline);

  // The class that "\w" stands for, for word boundaries.
  const CharClass& WordClass(bool ignoreCase) const { return wordClass_.ForCase(ignoreCase); }

  // Empties the cache when it holds too much; called between calls.
  void TrimCache() {
    if (heldCharacters_ > kSoftHeldCharacters || heldBitmapWords_ > kSoftHeldBitmapWords) {
      Clear();
    }
  }

private:
  // Above this many held characters, or words of class bitmaps, the cache is
  // emptied before the next call.
  static constexpr size_t kSoftHeldCharacters = size_t{1} << 22;
  static constexpr size_t kSoftHeldBitmapWords = size_t{1} << 20;

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const noexcept;
  };
  template <typename Value>
  using TextMap = std::unordered_map<std::u16string_view, Value, TextHash, std::equal_to<>>;

  Step Build(StepId id);
  Step Analyse(StepId id);
  Step QuantifierStep(StepId id, std::u16string_view atom, std::u16string_view quantifier,
                      std::u16string_view rest);
  std::optional<Step> CountedRepeatStep(std::u16string_view atom, std::u16string_view quantifier,
                                        std::u16string_view rest, std::u16string_view onlyTry);
  Step TriesStep(const std::vector<std::u16string>& tries);
  Step AtomStep(const std::u16string& atom, std::u16string_view rest);
  bool IsOneCharacterAtom(const Step& step);
  static bool HasTopLevelAlternative(std::u16string_view text);
  int64_t StepsToFailAfterStart(StepId id, bool multiline, int depth);
  StepId Intern(std::u16string text);
  uint32_t ClassFor(std::u16string_view expression);
  void Clear();

  Program program_;
  std::deque<std::u16string> texts_;
  TextMap<StepId> ids_;
  TextMap<uint32_t> classIds_;
  using PatternMap = std::unordered_map<std::u16string, CompiledPattern, TextHash, std::equal_to<>>;
  PatternMap patterns_;
  PatternMap::value_type* last_ = nullptr;
  size_t heldCharacters_ = 0;
  size_t heldBitmapWords_ = 0;
  CaseClasses wordClass_;
};

} // namespace modRegEx::detail
