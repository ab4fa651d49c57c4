#include "regex/Compiler.h"

#include <cstring>
#include <functional>

#include "regex/Escapes.h"
#include "regex/Groups.h"
#include "regex/PatternSyntax.h"

namespace modRegEx::detail {
namespace {

// Above this many held characters within one call the call is runaway work.
constexpr size_t kHardHeldCharacters = size_t{1} << 26;
// How deep the anchoring analysis looks before it gives up.
constexpr int kAnchorSearchDepth = 64;

[[noreturn]] void RaiseRunaway() {
  RaiseRegExprError(u"Maximum number of iterations exceeded. Possibly an infinite loop.",
                    kErrSyntax, u"DoRegExpr");
}

} // namespace

size_t Compiler::TextHash::operator()(std::u16string_view text) const noexcept {
  return std::hash<std::u16string_view>{}(text);
}

Compiler::Compiler() : wordClass_(ExpandEspaces(u"\\w")) {
  Clear();
}

void Compiler::Clear() {
  patterns_.clear();
  ids_.clear();
  texts_.clear();
  classIds_.clear();
  program_.Clear();
  last_ = nullptr;
  heldCharacters_ = 0;
  heldBitmapWords_ = 0;
  texts_.emplace_back(); // kEmptyPattern
  program_.AddUnbuilt();
}

// A caller validating one field calls with the same pattern again and again:
// the last pattern is compared before anything is hashed.
CompiledPattern& Compiler::Compile(std::u16string_view pattern) {
  if (last_ != nullptr && last_->first.size() == pattern.size() &&
      std::memcmp(last_->first.data(), pattern.data(), pattern.size() * sizeof(char16_t)) == 0) {
    return last_->second;
  }
  auto found = patterns_.find(pattern);
  if (found == patterns_.end()) {
    CompiledPattern compiled;
    try {
      compiled.root = Intern(ProcessParentheses(ExpandEspaces(pattern), compiled.subMatchCount));
    } catch (const RegExprError& error) {
      compiled.error = error;
    }
    heldCharacters_ += pattern.size();
    found = patterns_.emplace(std::u16string(pattern), std::move(compiled)).first;
  }
  last_ = &*found;
  return found->second;
}

int64_t Compiler::LaterStartCost(CompiledPattern& compiled, bool multiline) {
  auto& cost = compiled.laterStartCost[multiline ? 1 : 0];
  if (!cost) {
    cost = StepsToFailAfterStart(compiled.root, multiline, 0);
  }
  return *cost;
}

// Steps that matching id at a position after the first takes when it surely
// fails there without raising: every way through it meets "^" (without
// reMultiline) or "\A" first, passing only group markers and branches.
int64_t Compiler::StepsToFailAfterStart(StepId id, bool multiline, int depth) {
  if (id == kEmptyPattern || depth > kAnchorSearchDepth) {
    return kNotAnchored;
  }
  const Step step = StepAt(id);
  switch (step.kind()) {
  case StepKind::TextStart:
    return 1;
  case StepKind::LineStart:
    return multiline ? kNotAnchored : 1;
  case StepKind::Marker: {
    const int64_t rest = StepsToFailAfterStart(step.next(), multiline, depth + 1);
    return rest == kNotAnchored ? kNotAnchored : 1 + rest;
  }
  case StepKind::Alternation:
  case StepKind::Tries: {
    int64_t total = 1;
    for (uint32_t i = 0; i < step.childCount(); ++i) {
      const int64_t cost = StepsToFailAfterStart(program_.Child(step, i), multiline, depth + 1);
      if (cost == kNotAnchored) {
        return kNotAnchored;
      }
      total += cost;
    }
    return total;
  }
  default:
    return kNotAnchored;
  }
}

StepId Compiler::Intern(std::u16string text) {
  if (text.empty()) {
    return kEmptyPattern;
  }
  if (const auto found = ids_.find(std::u16string_view(text)); found != ids_.end()) {
    return found->second;
  }
  heldCharacters_ += text.size();
  texts_.push_back(std::move(text));
  const StepId id = program_.AddUnbuilt();
  ids_.emplace(texts_.back(), id);
  return id;
}

Step Compiler::Build(StepId id) {
  const Step step = Analyse(id);
  program_.Set(id, step);
  if (heldCharacters_ > kHardHeldCharacters) {
    RaiseRunaway();
  }
  return step;
}

// What a pattern text does first: split at its first top-level "|", or cut
// its first atom and quantifier. Faults of the text become a step that raises
// them, so they surface only when the matcher reaches the text.
Step Compiler::Analyse(StepId id) {
  const std::u16string_view pattern = texts_[id];
  std::u16string first(pattern);
  std::u16string second;
  if (SplitAlternatives(first, second)) {
    const StepId sides[] = {Intern(std::move(first)), Intern(std::move(second))};
    return Step::Branching(StepKind::Alternation, program_.AddChildren(sides), 2);
  }
  try {
    std::u16string rest(pattern);
    std::u16string quantifier;
    const std::u16string atom = GetNextRegExpr(rest, quantifier);
    if (!quantifier.empty()) {
      return QuantifierStep(id, atom, quantifier, rest);
    }
    if (IsLookahead(atom)) {
      const StepId body = Intern(atom.substr(3, atom.size() - 4));
      return Step::Lookahead(atom[2] == u'!', body, Intern(std::move(rest)));
    }
    if (IsGroup(atom)) {
      return TriesStep(GroupTries(atom, rest));
    }
    if (IsBracketExpression(atom)) {
      const uint32_t index = ClassFor(atom);
      return Step::ClassTest(index, Intern(std::move(rest)));
    }
    return AtomStep(atom, rest);
  } catch (const RegExprError& error) {
    return Step::Raising(program_.AddError(error));
  }
}

Step Compiler::QuantifierStep(StepId id, std::u16string_view atom, std::u16string_view quantifier,
                              std::u16string_view rest) {
  const std::vector<std::u16string> tries = QuantifierTries(atom, quantifier, rest);
  if (quantifier.starts_with(u'{')) {
    if (const auto repeat = CountedRepeatStep(atom, quantifier, rest, tries.front())) {
      return *repeat;
    }
  }
  const Step step = TriesStep(tries);
  if (quantifier == u"?") {
    // "A" + R, then R: the first try must read back as the one-character
    // atom A followed by the second.
    const Step first = StepAt(program_.Child(step, 0));
    const bool oneAtom = IsOneCharacterAtom(first) && first.next() == program_.Child(step, 1);
    return oneAtom ? Step::Branching(StepKind::OptionalAtom, step.firstChild(), 2) : step;
  }
  const bool greedy = quantifier == u"*";
  if (!greedy && quantifier != u"*?") {
    return step;
  }
  // The repetition "A" + "A*" + R must read back as the one-character atom A
  // followed by this very pattern; then it can run as a loop.
  const Step first = StepAt(program_.Child(step, greedy ? 0 : 1));
  if (first.next() == id && IsOneCharacterAtom(first)) {
    return Step::Branching(greedy ? StepKind::GreedyLoop : StepKind::LazyLoop, step.firstChild(),
                           step.childCount());
  }
  return step;
}

// A counted repetition of a one-character atom tries "A" x lo, then, when it
// is bounded, hi - lo nested optional layers "(A" + ... + ")?", then R. The
// executor runs it as one loop, so the texts in between are never compiled.
// Lazy layers ("??") keep the general road, and so does an R with a "|" of
// its own at the top (possible when the quantifier cut a group open): that
// try is an alternation whose first side holds the copies.
std::optional<Step> Compiler::CountedRepeatStep(std::u16string_view atom,
                                                std::u16string_view quantifier,
                                                std::u16string_view rest,
                                                std::u16string_view onlyTry) {
  const CountedBounds bounds = ReadCountedBounds(quantifier);
  const int optional = bounds.unbounded ? 0 : bounds.upper - bounds.lower;
  if ((optional > 0 && bounds.lazy) || (optional == 0 && bounds.lower == 0) ||
      !RepeatsAsWritten(atom) || HasTopLevelAlternative(rest)) {
    return std::nullopt;
  }
  const StepId atomId = Intern(std::u16string(atom));
  if (!IsOneCharacterAtom(StepAt(atomId))) {
    return std::nullopt;
  }
  const StepId next = optional > 0
                          ? Intern(std::u16string(rest))
                          : Intern(std::u16string(onlyTry.substr(atom.size() * bounds.lower)));
  return Step::Repeat(atomId, bounds.lower, optional, next);
}

bool Compiler::HasTopLevelAlternative(std::u16string_view text) {
  std::u16string first(text);
  std::u16string second;
  return SplitAlternatives(first, second);
}

bool Compiler::IsOneCharacterAtom(const Step& step) {
  switch (step.kind()) {
  case StepKind::Literal:
  case StepKind::Dot:
    return true;
  case StepKind::Class:
    return program_.Class(step.classIndex(), false).MaxWidth() == 1 &&
           program_.Class(step.classIndex(), true).MaxWidth() == 1;
  default:
    return false;
  }
}

Step Compiler::TriesStep(const std::vector<std::u16string>& tries) {
  std::vector<StepId> ids;
  ids.reserve(tries.size());
  for (const auto& text : tries) {
    ids.push_back(Intern(text));
  }
  return Step::Branching(StepKind::Tries, program_.AddChildren(ids),
                         static_cast<uint32_t>(ids.size()));
}

Step Compiler::AtomStep(const std::u16string& atom, std::u16string_view rest) {
  const StepId next = Intern(std::u16string(rest));
  if (atom.empty() || atom == u"\\") {
    return Step::Atom(StepKind::AtEnd, 0, next);
  }
  if (atom.size() == 1 && MarkerCode(atom) > 0) {
    return Step::Atom(StepKind::Marker, atom[0], next);
  }
  if (atom[0] == u'\\') {
    const char16_t escaped = atom[1];
    if (escaped >= u'1' && escaped <= u'9') {
      return Step::Atom(StepKind::BackReference, static_cast<char16_t>(escaped - u'0'), next);
    }
    switch (escaped) {
    case u'A':
      return Step::Atom(StepKind::TextStart, 0, next);
    case u'Z':
      return Step::Atom(StepKind::TextEnd, 0, next);
    case u'n':
      return Step::Atom(StepKind::NewLine, 0, next);
    case u'b':
      return Step::Atom(StepKind::WordBoundary, 0, next);
    case u'B':
      return Step::Atom(StepKind::NotWordBoundary, 0, next);
    default:
      return Step::Atom(StepKind::Literal, escaped, next);
    }
  }
  if (atom == u"^") {
    return Step::Atom(StepKind::LineStart, 0, next);
  }
  if (atom == u"$") {
    return Step::Atom(StepKind::LineEnd, 0, next);
  }
  if (atom == u".") {
    return Step::Atom(StepKind::Dot, 0, next);
  }
  return Step::Atom(StepKind::Literal, atom[0], next);
}

uint32_t Compiler::ClassFor(std::u16string_view expression) {
  if (const auto found = classIds_.find(expression); found != classIds_.end()) {
    return found->second;
  }
  auto entry = std::make_unique<CaseClasses>(expression);
  const CaseClasses& kept = *entry;
  const uint32_t index = program_.AddClass(std::move(entry));
  classIds_.emplace(kept.expression(), index);
  heldCharacters_ += expression.size();
  heldBitmapWords_ += kept.ForCase(false).BitmapWords() + kept.ForCase(true).BitmapWords();
  return index;
}

} // namespace modRegEx::detail
