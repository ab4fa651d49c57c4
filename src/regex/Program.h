#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "regex/CharClass.h"
#include "regex/RegExprError.h"

// The compiled form of internal pattern texts. Every distinct pattern text the
// matcher reaches is one step, named by its id; a step says what its text
// does first and names the texts it tries next by their ids.
namespace modRegEx::detail {

using StepId = uint32_t;

// The empty pattern text: it matches at once without taking a step.
inline constexpr StepId kEmptyPattern = 0;

enum class StepKind : uint8_t {
  Unbuilt,
  Alternation,       // try the two sides in turn (the records are not saved)
  Tries,             // try children in turn (quantifier expansions, group alternatives)
  GreedyLoop,        // "*" over a one-character atom, run as a loop
  LazyLoop,          // "*?" over a one-character atom, run as a loop
  CountedRepeat,     // a greedy counted repetition of a one-character atom
  OptionalAtom,      // "?" over a one-character atom: its two tries, run without recursing
  Lookahead,         // body must match at the position, then next
  NegativeLookahead, // body must fail at the position, then next
  Class,
  Marker,
  Literal,
  AtEnd, // an escape with nothing after it: matches only at the end
  Dot,
  LineStart,
  LineEnd,
  TextStart,
  TextEnd,
  NewLine,
  WordBoundary,
  NotWordBoundary,
  BackReference,
  Raise,
};

// One step. Which accessors apply depends on the kind; each names one meaning.
class Step {
public:
  static Step Branching(StepKind kind, uint32_t firstChild, uint32_t childCount);
  static Step Atom(StepKind kind, char16_t value, StepId next);
  static Step ClassTest(uint32_t classIndex, StepId next);
  static Step Lookahead(bool negative, StepId body, StepId next);
  static Step Raising(uint32_t errorIndex);
  static Step Repeat(StepId atom, int mandatory, int optional, StepId next);

  StepKind kind() const { return kind_; }
  bool IsBuilt() const { return kind_ != StepKind::Unbuilt; }

  // Atoms, classes, markers and lookaheads: the text after the atom.
  // CountedRepeat: the text after the repetition when it has optional
  // layers, else the text after its mandatory copies.
  StepId next() const { return next_; }
  // Literal: the character it matches.
  char16_t literal() const { return value_; }
  // Marker: its group; BackReference: the group it repeats.
  int group() const { return value_; }
  // Class: index into the program's classes.
  uint32_t classIndex() const { return operand_; }
  // Lookahead, NegativeLookahead: the text matched ahead.
  StepId lookaheadBody() const { return operand_; }
  // Raise: index into the program's errors.
  uint32_t errorIndex() const { return operand_; }
  // Alternation, Tries, OptionalAtom and the star loops: where their
  // children start, and how many.
  uint32_t firstChild() const { return operand_; }
  uint32_t childCount() const { return count_; }
  // CountedRepeat: the atom's step (its first copy), how many copies the
  // repetition needs, and how many optional layers follow them.
  StepId repeatedAtom() const { return operand_; }
  int mandatoryCount() const { return value_; }
  int optionalCount() const { return static_cast<int>(count_); }

private:
  StepKind kind_ = StepKind::Unbuilt;
  char16_t value_ = 0;
  StepId next_ = kEmptyPattern;
  uint32_t operand_ = 0;
  uint32_t count_ = 0;
};

// The steps, their children and what they refer to.
class Program {
public:
  const Step& StepAt(StepId id) const { return steps_[id]; }
  StepId Child(const Step& step, uint32_t i) const { return children_[step.firstChild() + i]; }
  const CharClass& Class(uint32_t index, bool ignoreCase) const {
    return classes_[index]->ForCase(ignoreCase);
  }
  const RegExprError& Error(uint32_t index) const { return errors_[index]; }

  StepId AddUnbuilt();
  void Set(StepId id, const Step& step) { steps_[id] = step; }
  uint32_t AddChildren(std::span<const StepId> ids);
  uint32_t AddClass(std::unique_ptr<CaseClasses> entry);
  uint32_t AddError(RegExprError error);
  void Clear();

private:
  std::vector<Step> steps_;
  std::vector<StepId> children_;
  std::vector<std::unique_ptr<CaseClasses>> classes_;
  std::vector<RegExprError> errors_;
};

} // namespace modRegEx::detail
