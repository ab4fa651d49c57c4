#include "regex/Matcher.h"

#include <array>
#include <functional>

#include "regex/CaseFold.h"
#include "regex/Escapes.h"
#include "regex/Groups.h"
#include "regex/PatternSyntax.h"

namespace modRegEx::detail {
namespace {

constexpr uint32_t kEmptyPattern = 0;
// Above this many held characters the cache is emptied before the next call.
constexpr size_t kSoftHeldCharacters = size_t{1} << 22;
// Above this many within one call the call is runaway work.
constexpr size_t kHardHeldCharacters = size_t{1} << 26;
constexpr char16_t kCr = 13;
constexpr char16_t kLf = 10;
constexpr int64_t kNotAnchored = -1;
// How deep the anchoring analysis looks before it gives up.
constexpr int kAnchorSearchDepth = 64;

[[noreturn]] void RaiseRunaway() {
  RaiseRegExprError(u"Maximum number of iterations exceeded. Possibly an infinite loop.",
                    kErrSyntax, u"DoRegExpr");
}

} // namespace

enum class Matcher::Step : uint8_t {
  Unbuilt,
  Alternation,       // try children in turn, without saving sub-matches
  Tries,             // try children in turn (quantifier expansions, group alternatives)
  GreedyLoop,        // "*" over a one-character atom, run as a loop (see Run::GreedyLoop)
  LazyLoop,          // "*?" over a one-character atom, run as a loop
  OptionalLoop,      // "(A ...)?" layers of a counted repetition, run as a loop
  Lookahead,         // body first, then next
  NegativeLookahead, // body must fail, then next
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

struct Matcher::Plan {
  Step step = Step::Unbuilt;
  char16_t value = 0; // literal character, group number or back-reference number
  uint32_t next = 0;  // id of the pattern after the atom
  uint32_t first = 0; // children offset, lookahead body id, class or error index
  uint32_t count = 0; // number of children
};

struct Matcher::FrontEnd {
  uint32_t root = kEmptyPattern;
  int16_t subMatchCount = 0;
  std::optional<RegExprError> error;
  // Steps an attempt at a later start position takes to fail, without and
  // with reMultiline; kNotAnchored when it may do more than fail.
  std::optional<int64_t> laterStartCost[2];
};

// A bracket expression, compiled for both case modes.
struct Matcher::ClassEntry {
  explicit ClassEntry(std::u16string_view text)
      : expression(text), caseSensitive(text, false), ignoringCase(text, true) {}
  std::u16string expression;
  CharClass caseSensitive;
  CharClass ignoringCase;
};

size_t Matcher::TextHash::operator()(std::u16string_view text) const noexcept {
  return std::hash<std::u16string_view>{}(text);
}

// One scan: walks the steps over positions of the search text.
class Matcher::Run {
public:
  Run(Matcher& matcher, MatchState& state)
      : matcher_(matcher), state_(state), text_(state.SearchText),
        ignoreCase_((state.MatchOptions & 1) != 0), singleLine_((state.MatchOptions & 2) != 0),
        multiline_((state.MatchOptions & 4) != 0) {}

  bool Scan(FrontEnd& frontEnd) {
    for (size_t start = 0; start <= text_.size(); ++start) {
      size_t pos = start;
      if (Do(pos, frontEnd.root)) {
        state_.MatchStart = static_cast<int32_t>(start + 1);
        state_.MatchEnd = static_cast<int32_t>(pos);
        return true;
      }
      // A pattern anchored at the start of the text fails at every later
      // start in the same number of steps, raising nothing: count the steps
      // and skip the attempts.
      if (start == 0 && !text_.empty()) {
        const int64_t cost = matcher_.LaterStartCost(frontEnd, multiline_);
        if (cost != kNotAnchored) {
          CountSteps(static_cast<size_t>(cost) * text_.size());
          return false;
        }
      }
    }
    return false;
  }

private:
  // Matches pattern id at pos; on success pos is the end of the match. A step
  // that fails undoes its sub-match changes, so the records are saved on
  // entry (in the slot of the entry level, off the call stack) and put back
  // on failure.
  bool Do(size_t& pos, uint32_t id) {
    if (id == kEmptyPattern) {
      return true;
    }
    const int16_t base = state_.NestingLevel;
    const auto count = static_cast<size_t>(state_.SubMatchCount);
    SubMatchRecord* saved = nullptr;
    if (count > 0) {
      saved = &matcher_.saves_[static_cast<size_t>(base) * count];
      std::copy_n(state_.SubMatches.begin() + 1, count, saved);
    }
    const bool matched = Chain(pos, id);
    if (!matched && saved != nullptr) {
      std::copy_n(saved, count, state_.SubMatches.begin() + 1);
    }
    state_.NestingLevel = base;
    return matched;
  }

  // Matches id at a copy of pos; pos moves only on success.
  bool Try(size_t& pos, uint32_t id) {
    size_t probe = pos;
    if (Do(probe, id)) {
      pos = probe;
      return true;
    }
    return false;
  }

  // Runs the steps from id on. A step with a single way on (an atom, a class,
  // a marker, a lookahead, a repetition with one try) continues in this loop
  // at the next nesting level instead of recursing: when a later step fails,
  // every step of the run fails with it, and the caller's restore covers them
  // all. Steps that branch recurse through Do.
  bool Chain(size_t& pos, uint32_t id) {
    while (true) {
      Enter();
      const Plan plan = matcher_.PlanFor(id);
      switch (plan.step) {
      case Step::Alternation:
        return Try(pos, Child(plan, 0)) || Try(pos, Child(plan, 1));
      case Step::Tries:
        if (plan.count == 1) {
          id = Child(plan, 0);
          break;
        }
        for (uint32_t i = 0; i < plan.count; ++i) {
          if (Try(pos, Child(plan, i))) {
            return true;
          }
        }
        return false;
      case Step::GreedyLoop:
        return GreedyLoop(pos, plan);
      case Step::LazyLoop:
        return LazyLoop(pos, plan);
      case Step::OptionalLoop:
        return OptionalLoop(pos, plan);
      case Step::Lookahead:
      case Step::NegativeLookahead: {
        size_t probe = pos;
        if (Do(probe, plan.first) != (plan.step == Step::Lookahead)) {
          return false;
        }
        id = plan.next;
        break;
      }
      case Step::Marker:
        MarkSubMatch(state_, plan.value, static_cast<int32_t>(pos + 1));
        id = plan.next;
        break;
      case Step::Raise:
        throw matcher_.errors_[plan.first];
      default: {
        const int length = Consumed(plan, pos);
        if (length < 0) {
          return false;
        }
        pos += static_cast<size_t>(length);
        id = plan.next;
        break;
      }
      }
      if (id == kEmptyPattern) {
        return true;
      }
    }
  }

  void Enter() {
    if (++state_.NestingLevel > kMaxNestingLevel || ++steps_ > kMaxMatcherSteps) {
      RaiseRunaway();
    }
  }

  uint32_t Child(const Plan& plan, uint32_t i) const { return matcher_.children_[plan.first + i]; }

  // Characters an atom, class or back-reference consumes at pos, or -1 when
  // it does not match there.
  int Consumed(const Plan& plan, size_t pos) {
    switch (plan.step) {
    case Step::Class: {
      const int length = matcher_.Class(plan.first, ignoreCase_).Match(text_, pos);
      return length > 0 ? length : -1;
    }
    case Step::BackReference:
      return BackReferenceLength(plan.value, pos);
    default:
      return AtomLength(plan.step, plan.value, pos);
    }
  }

  // "A*" + R with a one-character atom A tries "A" + "A*" + R, then R: each
  // repetition nests two steps (the atom, then the starred pattern again), and
  // R is tried from the deepest repetition back to none. The loop walks the
  // same steps with the same nesting levels, without the recursion.
  bool GreedyLoop(size_t& pos, const Plan& plan) {
    const Plan atom = matcher_.plans_[Child(plan, 0)];
    const uint32_t rest = Child(plan, 1);
    const int base = state_.NestingLevel;
    const CharClass* charClass =
        atom.step == Step::Class ? &matcher_.Class(atom.first, ignoreCase_) : nullptr;
    const auto matches = [&](size_t at) {
      return charClass != nullptr ? charClass->Match(text_, at) == 1
                                  : AtomLength(atom.step, atom.value, at) == 1;
    };
    // Repetition r nests its atom's step at base + 2r + 1 and the starred
    // pattern's step after it at base + 2r + 2; both fit for r < fits.
    const int room = kMaxNestingLevel - base;
    const auto fits = static_cast<size_t>(room / 2);
    size_t repeats = 0;
    if (charClass != nullptr) {
      repeats = charClass->MatchRun(text_, pos, fits);
    } else {
      while (repeats < fits && matches(pos + repeats)) {
        ++repeats;
      }
    }
    if (repeats == fits && (2 * static_cast<int>(fits) + 1 > room || matches(pos + fits))) {
      RaiseAfterSteps(2 * repeats + 1);
    }
    CountSteps(2 * repeats + 1);
    for (size_t taken = repeats + 1; taken-- > 0;) {
      state_.NestingLevel = static_cast<int16_t>(base + 2 * static_cast<int>(taken));
      size_t probe = pos + taken;
      if (Do(probe, rest)) {
        pos = probe;
        return true;
      }
    }
    return false;
  }

  // A counted repetition {lo,hi} leaves hi - lo nested optional layers,
  // "(A" + "(A" + ... + ")?" + ")?" + R. Each layer is three steps: the
  // optional (trying the group, then R), the group (one way on) and the atom,
  // whose continuation is the next layer. The loop descends through the
  // layers while the atom matches, then tries the continuation from the
  // deepest layer back to the first, at the levels the steps would have.
  bool OptionalLoop(size_t& pos, const Plan& plan) {
    const uint32_t rest = Child(plan, 1);
    const int base = state_.NestingLevel;
    Plan layer = plan;
    size_t taken = 0;
    uint32_t firstTry = rest;
    int firstLevel = base;
    while (true) {
      const int level = base + 3 * static_cast<int>(taken);
      EnterAt(static_cast<size_t>(level) + 1); // the group
      const Plan group = matcher_.PlanFor(Child(layer, 0));
      EnterAt(static_cast<size_t>(level) + 2); // the atom
      const Plan atom = matcher_.PlanFor(Child(group, 0));
      if (!OneCharacterAtom(atom, pos + taken)) {
        firstTry = rest;
        firstLevel = level;
        break;
      }
      ++taken;
      if (atom.next != kEmptyPattern) {
        const Plan next = matcher_.PlanFor(atom.next);
        if (next.step == Step::OptionalLoop && Child(next, 1) == rest) {
          EnterAt(static_cast<size_t>(level) + 3); // the next layer
          layer = next;
          continue;
        }
      }
      firstTry = atom.next;
      firstLevel = level + 2;
      break;
    }
    state_.NestingLevel = static_cast<int16_t>(firstLevel);
    size_t probe = pos + taken;
    if (Do(probe, firstTry)) {
      pos = probe;
      return true;
    }
    for (size_t layerIndex = taken; layerIndex-- > 0;) {
      state_.NestingLevel = static_cast<int16_t>(base + 3 * static_cast<int>(layerIndex));
      probe = pos + layerIndex;
      if (Do(probe, rest)) {
        pos = probe;
        return true;
      }
    }
    return false;
  }

  [[noreturn]] void RaiseAfterSteps(size_t steps) {
    CountSteps(steps);
    RaiseRunaway();
  }

  void CountSteps(size_t steps) {
    steps_ += static_cast<int64_t>(steps);
    if (steps_ > kMaxMatcherSteps) {
      RaiseRunaway();
    }
  }

  // "A*?" + R tries R first, then "A" + "A*?" + R.
  bool LazyLoop(size_t& pos, const Plan& plan) {
    const uint32_t rest = Child(plan, 0);
    const Plan atom = matcher_.plans_[Child(plan, 1)];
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

  void EnterAt(size_t level) {
    state_.NestingLevel = static_cast<int16_t>(std::min<size_t>(level, kMaxNestingLevel + 1));
    if (level > kMaxNestingLevel || ++steps_ > kMaxMatcherSteps) {
      RaiseRunaway();
    }
  }

  bool OneCharacterAtom(const Plan& atom, size_t at) const {
    if (atom.step == Step::Class) {
      return matcher_.Class(atom.first, ignoreCase_).Match(text_, at) == 1;
    }
    return AtomLength(atom.step, atom.value, at) == 1;
  }

  // Characters a single atom consumes at position at, or -1 when it does not
  // match there.
  int AtomLength(Step step, char16_t value, size_t at) const {
    const bool atEnd = at >= text_.size();
    switch (step) {
    case Step::Literal:
      return !atEnd && Same(text_[at], value) ? 1 : -1;
    case Step::AtEnd:
      return atEnd ? 0 : -1;
    case Step::Dot:
      return DotMatches(at) ? 1 : -1;
    case Step::LineStart:
      return at == 0 || (multiline_ && at >= 2 && CrLfAt(at - 2)) ? 0 : -1;
    case Step::LineEnd:
      return atEnd || (multiline_ ? CrLfAt(at) : IsFinalCrLf(at)) ? 0 : -1;
    case Step::TextStart:
      return at == 0 ? 0 : -1;
    case Step::TextEnd:
      return atEnd || IsFinalCrLf(at) ? 0 : -1;
    case Step::NewLine:
      return CrLfAt(at) ? 2 : -1;
    case Step::WordBoundary:
      return AtWordBoundary(at) ? 0 : -1;
    case Step::NotWordBoundary:
      return AtWordBoundary(at) ? -1 : 0;
    default:
      return -1;
    }
  }

  // "." never splits a CR LF pair unless reSingleLine is set.
  bool DotMatches(size_t at) const {
    if (at >= text_.size()) {
      return false;
    }
    return singleLine_ || !(CrLfAt(at) || (text_[at] == kLf && at > 0 && text_[at - 1] == kCr));
  }

  bool IsFinalCrLf(size_t at) const { return text_.size() - at == 2 && CrLfAt(at); }

  int BackReferenceLength(int group, size_t pos) const {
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

  bool AtWordBoundary(size_t at) const {
    const bool before = at > 0 && IsWordChar(at - 1);
    if (at < text_.size() && IsWordChar(at)) {
      return at == 0 || !before;
    }
    return before;
  }

  bool IsWordChar(size_t at) const {
    return matcher_.wordClass_[ignoreCase_ ? 1 : 0]->Match(text_.substr(at, 1), 0) > 0;
  }

  bool Same(char16_t a, char16_t b) const {
    return ignoreCase_ ? LowerChar(a) == LowerChar(b) : a == b;
  }

  bool CrLfAt(size_t at) const {
    return at + 1 < text_.size() && text_[at] == kCr && text_[at + 1] == kLf;
  }

  Matcher& matcher_;
  MatchState& state_;
  std::u16string_view text_;
  bool ignoreCase_;
  bool singleLine_;
  bool multiline_;
  int64_t steps_ = 0;
};

Matcher::Matcher() {
  Clear();
  const std::u16string word = ExpandEspaces(u"\\w");
  wordClass_[0] = std::make_unique<CharClass>(word, false);
  wordClass_[1] = std::make_unique<CharClass>(word, true);
}

Matcher::~Matcher() = default;

void Matcher::Clear() {
  frontEnds_.clear();
  ids_.clear();
  texts_.clear();
  plans_.clear();
  children_.clear();
  errors_.clear();
  classIds_.clear();
  classes_.clear();
  heldCharacters_ = 0;
  texts_.emplace_back(); // id 0: the empty pattern
  plans_.emplace_back();
}

bool Matcher::Scan(MatchState& state, std::u16string_view pattern) {
  if (heldCharacters_ > kSoftHeldCharacters) {
    Clear();
  }
  FrontEnd& frontEnd = Compile(pattern);
  state.SubMatchCount = frontEnd.subMatchCount;
  if (frontEnd.error) {
    throw *frontEnd.error;
  }
  const size_t saveSlots = (kMaxNestingLevel + 1) * static_cast<size_t>(frontEnd.subMatchCount);
  if (saves_.size() < saveSlots) {
    saves_.resize(saveSlots);
  }
  return Run(*this, state).Scan(frontEnd);
}

Matcher::FrontEnd& Matcher::Compile(std::u16string_view pattern) {
  if (const auto found = frontEnds_.find(pattern); found != frontEnds_.end()) {
    return found->second;
  }
  FrontEnd frontEnd;
  try {
    frontEnd.root = Intern(ProcessParentheses(ExpandEspaces(pattern), frontEnd.subMatchCount));
  } catch (const RegExprError& error) {
    frontEnd.error = error;
  }
  heldCharacters_ += pattern.size();
  return frontEnds_.emplace(std::u16string(pattern), std::move(frontEnd)).first->second;
}

int64_t Matcher::LaterStartCost(FrontEnd& frontEnd, bool multiline) {
  auto& cost = frontEnd.laterStartCost[multiline ? 1 : 0];
  if (!cost) {
    cost = StepsToFailAfterStart(frontEnd.root, multiline, 0);
  }
  return *cost;
}

// Steps that matching id at a position after the first takes when it surely
// fails there without raising: every way through it meets "^" (without
// reMultiline) or "\A" first, passing only group markers and branches.
int64_t Matcher::StepsToFailAfterStart(uint32_t id, bool multiline, int depth) {
  if (id == kEmptyPattern || depth > kAnchorSearchDepth) {
    return kNotAnchored;
  }
  const Plan plan = PlanFor(id);
  switch (plan.step) {
  case Step::TextStart:
    return 1;
  case Step::LineStart:
    return multiline ? kNotAnchored : 1;
  case Step::Marker: {
    const int64_t rest = StepsToFailAfterStart(plan.next, multiline, depth + 1);
    return rest == kNotAnchored ? kNotAnchored : 1 + rest;
  }
  case Step::Alternation:
  case Step::Tries: {
    int64_t total = 1;
    for (uint32_t i = 0; i < plan.count; ++i) {
      const int64_t child = StepsToFailAfterStart(children_[plan.first + i], multiline, depth + 1);
      if (child == kNotAnchored) {
        return kNotAnchored;
      }
      total += child;
    }
    return total;
  }
  default:
    return kNotAnchored;
  }
}

uint32_t Matcher::Intern(std::u16string text) {
  if (text.empty()) {
    return kEmptyPattern;
  }
  if (const auto found = ids_.find(std::u16string_view(text)); found != ids_.end()) {
    return found->second;
  }
  heldCharacters_ += text.size();
  const auto id = static_cast<uint32_t>(texts_.size());
  texts_.push_back(std::move(text));
  ids_.emplace(texts_.back(), id);
  plans_.emplace_back();
  return id;
}

Matcher::Plan Matcher::PlanFor(uint32_t id) {
  if (plans_[id].step == Step::Unbuilt) {
    const Plan plan = Build(id);
    plans_[id] = plan;
    if (heldCharacters_ > kHardHeldCharacters) {
      RaiseRunaway();
    }
  }
  return plans_[id];
}

Matcher::Plan Matcher::Build(uint32_t id) {
  const std::u16string_view pattern = texts_[id];
  std::u16string first(pattern);
  std::u16string second;
  if (SplitAlternatives(first, second)) {
    Plan plan{Step::Alternation};
    const uint32_t firstId = Intern(std::move(first));
    const uint32_t secondId = Intern(std::move(second));
    plan.first = static_cast<uint32_t>(children_.size());
    plan.count = 2;
    children_.push_back(firstId);
    children_.push_back(secondId);
    return plan;
  }
  try {
    std::u16string rest(pattern);
    std::u16string quantifier;
    const std::u16string atom = GetNextRegExpr(rest, quantifier);
    if (!quantifier.empty()) {
      return QuantifierPlan(id, quantifier, QuantifierTries(atom, quantifier, rest));
    }
    if (IsLookahead(atom)) {
      Plan plan{atom[2] == u'=' ? Step::Lookahead : Step::NegativeLookahead};
      plan.first = Intern(atom.substr(3, atom.size() - 4));
      plan.next = Intern(std::move(rest));
      return plan;
    }
    if (IsGroup(atom)) {
      return TriesPlan(GroupTries(atom, rest));
    }
    if (IsBracketExpression(atom)) {
      Plan plan{Step::Class};
      plan.first = ClassFor(atom);
      plan.next = Intern(std::move(rest));
      return plan;
    }
    return AtomPlan(atom, rest);
  } catch (const RegExprError& error) {
    errors_.push_back(error);
    Plan plan{Step::Raise};
    plan.first = static_cast<uint32_t>(errors_.size() - 1);
    return plan;
  }
}

Matcher::Plan Matcher::QuantifierPlan(uint32_t id, std::u16string_view quantifier,
                                      const std::vector<std::u16string>& tries) {
  Plan plan = TriesPlan(tries);
  if (quantifier == u"?" && IsOptionalLayer(plan)) {
    plan.step = Step::OptionalLoop;
    return plan;
  }
  const bool greedy = quantifier == u"*";
  if (!greedy && quantifier != u"*?") {
    return plan;
  }
  // The repetition "A" + "A*" + R must read back as the one-character atom A
  // followed by this very pattern; then it can run as a loop.
  const uint32_t repetition = children_[plan.first + (greedy ? 0 : 1)];
  const Plan atom = PlanFor(repetition);
  if (atom.next == id && IsOneCharacterAtom(atom)) {
    plan.step = greedy ? Step::GreedyLoop : Step::LazyLoop;
  }
  return plan;
}

// "(A ...)?" + R: tries the group, then R; the group has one way on, and that
// begins with a one-character atom.
bool Matcher::IsOptionalLayer(const Plan& plan) {
  if (plan.count != 2) {
    return false;
  }
  const Plan group = PlanFor(children_[plan.first]);
  if (group.step != Step::Tries || group.count != 1) {
    return false;
  }
  return IsOneCharacterAtom(PlanFor(children_[group.first]));
}

bool Matcher::IsOneCharacterAtom(const Plan& plan) {
  switch (plan.step) {
  case Step::Literal:
  case Step::Dot:
    return true;
  case Step::Class:
    return Class(plan.first, false).MaxWidth() == 1 && Class(plan.first, true).MaxWidth() == 1;
  default:
    return false;
  }
}

Matcher::Plan Matcher::TriesPlan(const std::vector<std::u16string>& tries) {
  std::vector<uint32_t> ids;
  ids.reserve(tries.size());
  for (const auto& text : tries) {
    ids.push_back(Intern(text));
  }
  Plan plan{Step::Tries};
  plan.first = static_cast<uint32_t>(children_.size());
  plan.count = static_cast<uint32_t>(ids.size());
  children_.insert(children_.end(), ids.begin(), ids.end());
  return plan;
}

Matcher::Plan Matcher::AtomPlan(const std::u16string& atom, std::u16string_view rest) {
  Plan plan{Step::Literal};
  plan.next = Intern(std::u16string(rest));
  if (atom.empty() || atom == u"\\") {
    plan.step = Step::AtEnd;
  } else if (atom.size() == 1 && MarkerCode(atom) > 0) {
    plan.step = Step::Marker;
    plan.value = atom[0];
  } else if (atom[0] == u'\\') {
    const char16_t escaped = atom[1];
    plan.value = escaped;
    if (escaped >= u'1' && escaped <= u'9') {
      plan.step = Step::BackReference;
      plan.value = static_cast<char16_t>(escaped - u'0');
    } else if (escaped == u'A') {
      plan.step = Step::TextStart;
    } else if (escaped == u'Z') {
      plan.step = Step::TextEnd;
    } else if (escaped == u'n') {
      plan.step = Step::NewLine;
    } else if (escaped == u'b') {
      plan.step = Step::WordBoundary;
    } else if (escaped == u'B') {
      plan.step = Step::NotWordBoundary;
    }
  } else if (atom == u"^") {
    plan.step = Step::LineStart;
  } else if (atom == u"$") {
    plan.step = Step::LineEnd;
  } else if (atom == u".") {
    plan.step = Step::Dot;
  } else {
    plan.value = atom[0];
  }
  return plan;
}

uint32_t Matcher::ClassFor(std::u16string_view expression) {
  if (const auto found = classIds_.find(expression); found != classIds_.end()) {
    return found->second;
  }
  const auto index = static_cast<uint32_t>(classes_.size());
  classes_.push_back(std::make_unique<ClassEntry>(expression));
  classIds_.emplace(classes_.back()->expression, index);
  heldCharacters_ += expression.size();
  return index;
}

const CharClass& Matcher::Class(uint32_t index, bool ignoreCase) const {
  const ClassEntry& entry = *classes_[index];
  return ignoreCase ? entry.ignoringCase : entry.caseSensitive;
}

} // namespace modRegEx::detail
