// Any pattern, text and options give a result or an engine error numbered
// 20050..20053. Where the case is small, the production matcher must also agree
// with the literal reference matcher, under the usual step limit or, chosen by
// the input, a small one that makes both count their steps alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ReferenceRegExpr.h"
#include "regex/Matcher.h"
#include "regex/RegExpr.h"
#include "regex/RegExprState.h"

namespace {

// Input layout: one byte of options (low three bits) and step limit (high
// five bits: 0 for the usual limit, else that many times kLimitUnit), then
// 16-bit units; the first unit 0xFFFF separates the pattern from the text.
constexpr int64_t kLimitUnit = 7;

void Split(const uint8_t* data, size_t size, int32_t& options, int& limitChoice,
           std::u16string& pattern, std::u16string& text) {
  options = size > 0 ? data[0] & 7 : 0;
  limitChoice = size > 0 ? data[0] >> 3 : 0;
  std::u16string* target = &pattern;
  for (size_t i = 1; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0xFFFF && target == &pattern) {
      target = &text;
    } else {
      *target += unit;
    }
  }
}

struct Outcome {
  int32_t number = 0;
  std::u16string description;
  modRegEx::MatchState state;
};

template <typename Call> Outcome Observe(Call call) {
  Outcome outcome;
  try {
    call(outcome.state);
  } catch (const modRegEx::RegExprError& error) {
    if (error.number() < 20050 || error.number() > 20053) {
      std::abort();
    }
    outcome.number = error.number();
    outcome.description = error.description();
  }
  return outcome;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.number != b.number || a.description != b.description) {
    return false;
  }
  if (a.number != 0) {
    return true;
  }
  if (a.state.MatchFound != b.state.MatchFound || a.state.MatchStart != b.state.MatchStart ||
      a.state.MatchEnd != b.state.MatchEnd || a.state.SubMatchCount != b.state.SubMatchCount) {
    return false;
  }
  for (int i = 1; i <= modRegEx::kMaxSubMatches; ++i) {
    const auto& x = a.state.SubMatches[i];
    const auto& y = b.state.SubMatches[i];
    if (x.Closed != y.Closed || x.Start != y.Start || x.End != y.End ||
        x.OpenLevel != y.OpenLevel) {
      return false;
    }
  }
  return true;
}

int64_t StepLimit(int limitChoice) {
  return limitChoice == 0 ? modRegEx::detail::kMaxMatcherSteps : limitChoice * kLimitUnit;
}

modRegEx::detail::Matcher& MatcherFor(int limitChoice) {
  static modRegEx::detail::Matcher matcher;
  matcher.SetStepLimit(StepLimit(limitChoice));
  return matcher;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t options = 0;
  int limitChoice = 0;
  std::u16string pattern;
  std::u16string text;
  Split(data, size, options, limitChoice, pattern, text);
  const Outcome fast = Observe([&](modRegEx::MatchState& state) {
    modRegEx::detail::RegExprIn(state, MatcherFor(limitChoice), text, pattern, options);
  });
  // The reference copies text and pattern at every step: compare only where
  // that stays cheap.
  if (pattern.size() <= 24 && text.size() <= 24) {
    const Outcome literal = Observe([&](modRegEx::MatchState& state) {
      reference::RegExpr(state, text, pattern, options, StepLimit(limitChoice));
    });
    if (!Same(fast, literal)) {
      std::abort();
    }
  }
  return 0;
}
