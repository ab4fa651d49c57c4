/*
 * Builds Step values through named factories that set only the fields their kind is read through,
 * and appends steps, runs of child ids, classes and errors to the Program's tables, each add
 * returning the new entry's index. A step can be added unbuilt by AddUnbuilt and filled in later
 * by Set, so a text gets its id before its own step is known. Clear empties all four tables
 * together, so no index handed out before it stays valid.
 */
#include "regex/Program.h"

namespace modRegEx::detail {

Step Step::Branching(StepKind kind, uint32_t firstChild, uint32_t childCount) {
  Step step;
  step.kind_ = kind;
  step.operand_ = firstChild;
  step.count_ = childCount;
  return step;
}

Step Step::Atom(StepKind kind, char16_t value, StepId next) {
  Step step;
  step.kind_ = kind;
  step.value_ = value;
  step.next_ = next;
  return step;
}

Step Step::ClassTest(uint32_t classIndex, StepId next) {
  Step step;
  step.kind_ = StepKind::Class;
  step.operand_ = classIndex;
  step.next_ = next;
  return step;
}

Step Step::Lookahead(bool negative, StepId body, StepId next) {
  Step step;
  step.kind_ = negative ? StepKind::NegativeLookahead : StepKind::Lookahead;
  step.operand_ = body;
  step.next_ = next;
  return step;
}

Step Step::Raising(uint32_t errorIndex) {
  Step step;
  step.kind_ = StepKind::Raise;
  step.operand_ = errorIndex;
  return step;
}

// The mandatory count goes into the same 16-bit value field that literals and markers use, and the
// optional layers into the child-count field; Repeat(a, 2, 3, n) reads back as mandatoryCount 2
// and optionalCount 3.
Step Step::Repeat(StepId atom, int mandatory, int optional, StepId next) {
  Step step;
  step.kind_ = StepKind::CountedRepeat;
  step.operand_ = atom;
  step.value_ = static_cast<char16_t>(mandatory);
  step.count_ = static_cast<uint32_t>(optional);
  step.next_ = next;
  return step;
}

StepId Program::AddUnbuilt() {
  steps_.emplace_back();
  return static_cast<StepId>(steps_.size() - 1);
}

// A step's children are one contiguous run, so Child(step, i) reads children_[first + i]; with 4
// ids stored, adding 2 returns 4 and they sit at 4 and 5.
uint32_t Program::AddChildren(std::span<const StepId> ids) {
  const auto first = static_cast<uint32_t>(children_.size());
  children_.insert(children_.end(), ids.begin(), ids.end());
  return first;
}

uint32_t Program::AddClass(std::unique_ptr<CaseClasses> entry) {
  classes_.push_back(std::move(entry));
  return static_cast<uint32_t>(classes_.size() - 1);
}

uint32_t Program::AddError(RegExprError error) {
  errors_.push_back(std::move(error));
  return static_cast<uint32_t>(errors_.size() - 1);
}

void Program::Clear() {
  steps_.clear();
  children_.clear();
  classes_.clear();
  errors_.clear();
}

} // namespace modRegEx::detail
