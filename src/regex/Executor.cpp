#include "regex/Executor.h"

#include <algorithm>

#include "regex/CaseFold.h"
#include "regex/Groups.h"
#include "regex/RegExpr.h"

namespace modRegEx::detail {
namespace {

constexpr char16_t kCr = 13;
constexpr char16_t kLf = 10;

// Patterns have few groups: a plain loop beats a call to memmove.
void CopyRecords(const SubMatchRecord* from, SubMatchRecord* to, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    to[i] = from[i];
  }
}

} // namespace

void Executor::RaiseRunaway() {
  RaiseRegExprError(u"Maximum number of iterations exceeded. Possibly an infinite loop.",
                    kErrSyntax, u"DoRegExpr");
}

Executor::Executor(Compiler& compiler, MatchState& state, std::vector<SubMatchRecord>& saves,
                   int64_t stepLimit)
    : compiler_(compiler), program_(compiler.program()), state_(state), saves_(saves),
      stepLimit_(stepLimit), text_(state.SearchText),
      ignoreCase_((state.MatchOptions & reIgnoreCase) != 0),
      singleLine_((state.MatchOptions & reSingleLine) != 0),
      multiline_((state.MatchOptions & reMultiline) != 0) {}

bool Executor::Scan(CompiledPattern& compiled) {
  for (size_t start = 0; start <= text_.size(); ++start) {
    size_t pos = start;
    if (Do(pos, compiled.root)) {
      state_.MatchStart = static_cast<int32_t>(start + 1);
      state_.MatchEnd = static_cast<int32_t>(pos);
      return true;
    }
    // A pattern anchored at the start of the text fails at every later start
    // in the same number of steps, raising nothing: count the steps and skip
    // the attempts.
    if (start == 0 && !text_.empty()) {
      const int64_t cost = compiler_.LaterStartCost(compiled, multiline_);
      if (cost != kNotAnchored) {
        CountSteps(static_cast<size_t>(cost) * text_.size());
        return false;
      }
    }
  }
  return false;
}

// Matches pattern id at pos; on success pos is the end of the match. A step
// that fails undoes its sub-match changes, so the records are saved on entry
// (in the slot of the entry level, off the call stack) and put back on
// failure.
bool Executor::Do(size_t& pos, StepId id) {
  if (id == kEmptyPattern) {
    return true;
  }
  const int16_t base = state_.NestingLevel;
  const auto count = static_cast<size_t>(state_.SubMatchCount);
  SubMatchRecord* saved = saves_.data() + static_cast<size_t>(base) * count;
  CopyRecords(&state_.SubMatches[1], saved, count);
  const int64_t outerOwed = owed_;
  owed_ = 0;
  const bool matched = Chain(pos, id);
  if (!matched) {
    CopyRecords(saved, &state_.SubMatches[1], count);
    CountSteps(static_cast<size_t>(owed_));
  }
  owed_ = outerOwed;
  state_.NestingLevel = base;
  return matched;
}

// Matches id at a copy of pos; pos moves only on success.
bool Executor::Try(size_t& pos, StepId id) {
  size_t probe = pos;
  if (Do(probe, id)) {
    pos = probe;
    return true;
  }
  return false;
}

// Runs the steps from id on. A step with a single way on (an atom, a class, a
// marker, a lookahead, a repetition with one try) continues in this loop at
// the next nesting level instead of recursing: when a later step fails, every
// step of the run fails with it, and the caller's restore covers them all.
// The last way of a step that branches is its only way left, so it continues
// here too, one level below the branching step; the other ways recurse
// through Do.
//
// This loop is where a call spends its time: every helper it reaches within
// this file is inlined into it (flatten), so a step costs no calls beyond the
// recursion itself. Compiling a step stays out of line.
[[gnu::flatten]] bool Executor::Chain(size_t& pos, StepId id) {
  while (true) {
    Enter();
    const Step step = compiler_.StepAt(id);
    switch (step.kind()) {
    case StepKind::Alternation:
    case StepKind::Tries: {
      const int16_t level = state_.NestingLevel;
      if (AnyButLastMatches(pos, step)) {
        return true;
      }
      state_.NestingLevel = level;
      id = program_.Child(step, step.childCount() - 1);
      break;
    }
    case StepKind::OptionalAtom:
      if (const Way way = OptionalAtom(pos, step, id); way != Way::Continues) {
        return way == Way::Matched;
      }
      break;
    case StepKind::GreedyLoop:
      if (const Way way = GreedyLoop(pos, step, id); way != Way::Continues) {
        return way == Way::Matched;
      }
      break;
    case StepKind::LazyLoop:
      return LazyLoop(pos, step);
    case StepKind::CountedRepeat:
      if (const Way way = CountedRepeat(pos, step, id); way != Way::Continues) {
        return way == Way::Matched;
      }
      break;
    case StepKind::Lookahead:
    case StepKind::NegativeLookahead:
      if (!Lookahead(pos, step)) {
        return false;
      }
      id = step.next();
      break;
    case StepKind::Marker:
      MarkSubMatch(state_, step.group(), static_cast<int32_t>(pos + 1));
      id = step.next();
      break;
    case StepKind::Raise:
      throw program_.Error(step.errorIndex());
    case StepKind::Class: {
      const int length = ClassOf(step).Match(text_, pos);
      if (length == 0) {
        return false;
      }
      pos += static_cast<size_t>(length);
      id = step.next();
      break;
    }
    case StepKind::Literal:
      if (pos >= text_.size() || !Same(text_[pos], step.literal())) {
        return false;
      }
      ++pos;
      id = step.next();
      break;
    case StepKind::LineStart:
    case StepKind::LineEnd:
      if (!(step.kind() == StepKind::LineStart ? AtLineStart(pos) : AtLineEnd(pos))) {
        return false;
      }
      id = step.next();
      break;
    default: {
      const int length = Consumed(step, pos);
      if (length < 0) {
        return false;
      }
      pos += static_cast<size_t>(length);
      id = step.next();
      break;
    }
    }
    if (id == kEmptyPattern) {
      return true;
    }
  }
}

// Tries the children but the last in order, until one matches. (The children
// are read by index: trying one may compile more steps.)
bool Executor::AnyButLastMatches(size_t& pos, Step step) {
  for (uint32_t i = 0; i + 1 < step.childCount(); ++i) {
    if (Try(pos, program_.Child(step, i))) {
      return true;
    }
  }
  return false;
}

// "A?" + R with a one-character atom A: the first try, "A" + R, takes A's step
// one level deeper than this step and R's steps below it; the second, R, goes
// on in the step loop.
Executor::Way Executor::OptionalAtom(size_t& pos, Step step, StepId& next) {
  const int16_t level = state_.NestingLevel;
  const Step atom = program_.StepAt(program_.Child(step, 0));
  next = program_.Child(step, 1);
  Enter();
  if (OneCharacterAtom(atom, pos)) {
    if (CanOnlyFailAt(next, pos, 1)) {
      ++pos;
      return Way::Continues;
    }
    size_t probe = pos + 1;
    if (Do(probe, next)) {
      pos = probe;
      return Way::Matched;
    }
  }
  state_.NestingLevel = level;
  return Way::Continues;
}

// Whether trying id at each of count positions from from would fail in its
// first step without raising: id begins with a literal or a fault-free class
// that matches at none of them. Then the tries before those can go on in the
// step loop: the steps of the skipped tries are owed, and Do adds them if the
// walk fails back to it, where the skipped tries would have been taken.
bool Executor::CanOnlyFailAt(StepId id, size_t from, size_t count) {
  if (count == 0) {
    return true;
  }
  const Step first = program_.StepAt(id); // kEmptyPattern's step is never built
  if (first.kind() != StepKind::Literal && first.kind() != StepKind::Class) {
    return false;
  }
  const auto noneMatch = [&](auto&& matchesAt) {
    for (size_t at = from; at < from + count; ++at) {
      if (matchesAt(at)) {
        return false;
      }
    }
    return true;
  };
  bool fails = false;
  if (first.kind() == StepKind::Literal) {
    fails = noneMatch([&](size_t at) { return Same(text_[at], first.literal()); });
  } else if (first.kind() == StepKind::Class && !ClassOf(first).HasFault()) {
    fails = noneMatch([&](size_t at) { return ClassOf(first).Match(text_, at) != 0; });
  }
  if (fails) {
    owed_ += static_cast<int64_t>(count);
  }
  return fails;
}

// The body is matched on a copy of the position and thrown away.
bool Executor::Lookahead(size_t pos, Step step) {
  return Do(pos, step.lookaheadBody()) == (step.kind() == StepKind::Lookahead);
}

void Executor::CountSteps(size_t steps) {
  steps_ += static_cast<int64_t>(steps);
  if (steps_ > stepLimit_) {
    RaiseRunaway();
  }
}

// "A*" + R with a one-character atom A tries "A" + "A*" + R, then R: each
// repetition nests two steps (the atom, then the starred pattern again), and
// R is tried from the deepest repetition back to none. The loop takes the
// same steps at the same nesting levels, without the recursion: repetition r
// tests its atom at step 2r + 1 from here.
Executor::Way Executor::GreedyLoop(size_t& pos, Step step, StepId& next) {
  const Step atom = program_.StepAt(program_.Child(step, 0));
  next = program_.Child(step, 1);
  const int base = state_.NestingLevel;
  const size_t tests = TestsThatFit(2, 1);
  const size_t repeats = RunOf(atom, pos, tests);
  if (repeats == tests) {
    RaiseRunaway(); // the steps after the last test that fits
  }
  steps_ += 2 * static_cast<int64_t>(repeats) + 1;
  size_t taken = repeats;
  if (!CanOnlyFailAt(next, pos, repeats)) {
    for (; taken > 0; --taken) {
      state_.NestingLevel = static_cast<int16_t>(base + 2 * static_cast<int>(taken));
      size_t probe = pos + taken;
      if (Do(probe, next)) {
        pos = probe;
        return Way::Matched;
      }
    }
  }
  state_.NestingLevel = static_cast<int16_t>(base + 2 * static_cast<int>(taken));
  pos += taken;
  return Way::Continues;
}

// "A*?" + R tries R first, then "A" + "A*?" + R.
bool Executor::LazyLoop(size_t& pos, Step step) {
  const StepId rest = program_.Child(step, 0);
  const Step atom = program_.StepAt(program_.Child(step, 1));
  const int16_t base = state_.NestingLevel;
  for (size_t taken = 0;; ++taken) {
    state_.NestingLevel = static_cast<int16_t>(base + 2 * taken);
    size_t probe = pos + taken;
    if (Do(probe, rest)) {
      pos = probe;
      state_.NestingLevel = base;
      return true;
    }
    EnterAt(base + 2 * taken + 1);
    if (!OneCharacterAtom(atom, pos + taken)) {
      state_.NestingLevel = base;
      return false;
    }
    EnterAt(base + 2 * taken + 2);
  }
}

// "A{lo,hi}" + R with a one-character atom A tries "A" x lo, then hi - lo
// nested optional layers "(A" + "(A" + ... + ")?" + ")?", then R. Each
// mandatory copy is one step, one level deeper than the one before; then
// comes the first layer's step. (Without layers, Chain goes on after the
// copies itself.)
Executor::Way Executor::CountedRepeat(size_t& pos, Step step, StepId& next) {
  const Step atom = program_.StepAt(step.repeatedAtom());
  next = step.next();
  if (!MandatoryCopies(pos, atom, step.mandatoryCount())) {
    return Way::Failed;
  }
  if (step.optionalCount() == 0) {
    return Way::Continues;
  }
  Enter(); // the first optional layer
  return OptionalLayers(pos, atom, step.optionalCount(), next);
}

// Copy k of the atom is one step at the entry level + 1 + k. The copies that
// fit under both limits are matched in one run; when more are needed, the
// next copy's step is the one that raises.
bool Executor::MandatoryCopies(size_t& pos, Step atom, int copies) {
  if (copies == 0) {
    return true;
  }
  const auto needed = static_cast<size_t>(copies);
  const size_t tests = std::min(needed, TestsThatFit(1, 1));
  const size_t matched = RunOf(atom, pos, tests);
  if (matched == needed) {
    steps_ += copies;
    state_.NestingLevel = static_cast<int16_t>(state_.NestingLevel + copies);
    pos += matched;
    return true;
  }
  if (matched == tests) {
    RaiseRunaway();
  }
  steps_ += static_cast<int64_t>(matched) + 1; // the copies taken and the one that failed
  return false;
}

// The layers: layer t takes the group's step at base + 3t + 1 and the atom's
// at base + 3t + 2, where base is the first layer's level; when the atom
// matches and another layer follows, that layer's step comes at base + 3t + 3.
// The atoms are matched as one run, as far as the limits let the steps go;
// when the run reaches that far, the next layer's steps are the ones that
// raise. R is tried after the deepest layer taken (right after its atom when
// all were taken), then at each shallower layer back to none.
Executor::Way Executor::OptionalLayers(size_t& pos, Step atom, int layers, StepId rest) {
  const int base = state_.NestingLevel;
  // Atom t is tested at step 3t + 2 from here.
  const size_t tests = std::min(static_cast<size_t>(layers), TestsThatFit(3, 2));
  const size_t taken = RunOf(atom, pos, tests);
  int deepestLevel = 0;
  if (taken == static_cast<size_t>(layers)) {
    steps_ += 3 * static_cast<int64_t>(layers) - 1;
    deepestLevel = base + 3 * static_cast<int>(taken) - 1;
  } else if (taken < tests) {
    steps_ += 3 * static_cast<int64_t>(taken) + 2;
    deepestLevel = base + 3 * static_cast<int>(taken);
  } else {
    RaiseRunaway();
  }
  if (CanOnlyFailAt(rest, pos, taken)) {
    state_.NestingLevel = static_cast<int16_t>(deepestLevel);
    pos += taken;
    return Way::Continues;
  }
  state_.NestingLevel = static_cast<int16_t>(deepestLevel);
  size_t probe = pos + taken;
  if (Do(probe, rest)) {
    pos = probe;
    return Way::Matched;
  }
  for (size_t layer = taken; layer-- > 1;) {
    state_.NestingLevel = static_cast<int16_t>(base + 3 * static_cast<int>(layer));
    probe = pos + layer;
    if (Do(probe, rest)) {
      pos = probe;
      return Way::Matched;
    }
  }
  state_.NestingLevel = static_cast<int16_t>(base);
  return Way::Continues;
}

// Characters an atom or back-reference consumes at pos, or -1 when it does
// not match there.
int Executor::Consumed(Step step, size_t pos) const {
  if (step.kind() == StepKind::BackReference) {
    return BackReferenceLength(step.group(), pos);
  }
  return AtomLength(step, pos);
}

// Characters the atoms that the step loop does not test itself (dot, "\A",
// "\Z", "\n", word boundaries, a trailing escape) consume at position at, or
// -1 when they do not match there.
int Executor::AtomLength(Step atom, size_t at) const {
  const bool atEnd = at >= text_.size();
  switch (atom.kind()) {
  case StepKind::AtEnd:
    return atEnd ? 0 : -1;
  case StepKind::Dot:
    return DotMatches(at) ? 1 : -1;
  case StepKind::TextStart:
    return at == 0 ? 0 : -1;
  case StepKind::TextEnd:
    return atEnd || IsFinalCrLf(at) ? 0 : -1;
  case StepKind::NewLine:
    return CrLfAt(at) ? 2 : -1;
  case StepKind::WordBoundary:
    return AtWordBoundary(at) ? 0 : -1;
  case StepKind::NotWordBoundary:
    return AtWordBoundary(at) ? -1 : 0;
  default:
    return -1;
  }
}

// "." never splits a CR LF pair unless reSingleLine is set.
bool Executor::DotMatches(size_t at) const {
  if (at >= text_.size()) {
    return false;
  }
  return singleLine_ || !(CrLfAt(at) || (text_[at] == kLf && at > 0 && text_[at - 1] == kCr));
}

bool Executor::IsFinalCrLf(size_t at) const {
  return text_.size() - at == 2 && CrLfAt(at);
}

int Executor::BackReferenceLength(int group, size_t pos) const {
  if (group > state_.SubMatchCount) {
    RaiseRegExprError(u"Not so many sub-expressions in this regular expression: \\" +
                          DecimalText(group),
                      kErrSyntax, u"MatchAtom");
  }
  if (!state_.SubMatches[group].Closed) {
    return -1;
  }
  const std::u16string_view captured = SubMatchText(state_, group);
  if (text_.size() - pos < captured.size()) {
    return -1;
  }
  for (size_t i = 0; i < captured.size(); ++i) {
    if (!Same(text_[pos + i], captured[i])) {
      return -1;
    }
  }
  return static_cast<int>(captured.size());
}

bool Executor::AtWordBoundary(size_t at) const {
  const bool before = at > 0 && IsWordChar(at - 1);
  if (at < text_.size() && IsWordChar(at)) {
    return at == 0 || !before;
  }
  return before;
}

bool Executor::IsWordChar(size_t at) const {
  return compiler_.WordClass(ignoreCase_).Match(text_.substr(at, 1), 0) > 0;
}

} // namespace modRegEx::detail
