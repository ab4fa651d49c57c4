// The engine against the literal reference, which reads the pattern language
// with code of its own, on generated patterns and texts: both must agree on
// the result, the match, every sub-match record and every error. QZR_DIFFERENTIAL_SCALE=N
// multiplies the number of generated cases by N for a longer run by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>

#include "ReferenceRegExpr.h"
#include "RegexTestSupport.h"
#include "regex/Matcher.h"
#include "regex/RegExprState.h"

namespace {

using namespace modRegEx;

struct Outcome {
  std::optional<std::pair<int32_t, std::u16string>> error;
  MatchState state;
};

template <typename Call> Outcome Observe(Call call) {
  Outcome outcome;
  try {
    call(outcome.state);
  } catch (const RegExprError& e) {
    outcome.error = std::make_pair(e.number(), e.description());
  }
  return outcome;
}

void ExpectSameOutcome(const Outcome& fast, const Outcome& literal, const std::string& what) {
  ASSERT_EQ(fast.error, literal.error) << what;
  if (fast.error) {
    return;
  }
  const MatchState& a = fast.state;
  const MatchState& b = literal.state;
  ASSERT_EQ(a.MatchFound, b.MatchFound) << what;
  ASSERT_EQ(a.MatchStart, b.MatchStart) << what;
  ASSERT_EQ(a.MatchEnd, b.MatchEnd) << what;
  ASSERT_EQ(a.SubMatchCount, b.SubMatchCount) << what;
  ASSERT_EQ(a.NestingLevel, b.NestingLevel) << what;
  for (int i = 1; i <= kMaxSubMatches; ++i) {
    const SubMatchRecord& x = a.SubMatches[i];
    const SubMatchRecord& y = b.SubMatches[i];
    ASSERT_TRUE(x.Closed == y.Closed && x.Start == y.Start && x.End == y.End &&
                x.OpenLevel == y.OpenLevel)
        << what << " group " << i;
  }
}

class Generator {
public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  std::u16string Pick(const std::vector<std::u16string>& tokens, int maxCount) {
    std::u16string out;
    const int count = Below(maxCount + 1);
    for (int i = 0; i < count; ++i) {
      out += tokens[static_cast<size_t>(Below(static_cast<int>(tokens.size())))];
    }
    return out;
  }

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
  std::mt19937 random_;
};

int Scaled(int cases) {
  const char* scale = std::getenv("QZR_DIFFERENTIAL_SCALE");
  return scale != nullptr ? cases * std::max(1, std::atoi(scale)) : cases;
}

const std::vector<std::u16string> kPatternTokens = {
    u"a",     u"b",    u"c",   u"A",     u".",     u"^",     u"$",    u"|",   u"(",      u")",
    u"(?:",   u"(?=",  u"(?!", u"(?#x)", u"[",     u"]",     u"[^",   u"-",   u"*",      u"+",
    u"?",     u"{",    u"}",   u"{2}",   u"{1,2}", u"{,1}",  u"{2,}", u"{0}", u"{1,2}?", u"\\1",
    u"\\2",   u"\\b",  u"\\B", u"\\d",   u"\\w",   u"\\s",   u"\\n",  u"\\",  u"\\Q",    u"\\E",
    u"\\x41", u"\\0",  u"\\r", u"\r",    u"\n",    u"1",     u",",    u" ",   u"(a)",    u"(b|)",
    u"[a-c]", u"[^b]", u"\\A", u"\\Z",   u"{3}",   u"{0,3}", u"[(]",  u"[)]", u"\\(",    u"{1,}"};

const std::vector<std::u16string> kTextTokens = {u"a",  u"b",  u"c",    u"A", u"1", u" ",
                                                 u"\r", u"\n", u"\r\n", u"-", u"_", u"x"};

void Compare(detail::Matcher& matcher, const std::u16string& pattern, const std::u16string& text,
             int32_t options, int64_t stepLimit = detail::kMaxMatcherSteps) {
  const Outcome fast = Observe(
      [&](MatchState& state) { detail::RegExprIn(state, matcher, text, pattern, options); });
  const Outcome literal = Observe(
      [&](MatchState& state) { reference::RegExpr(state, text, pattern, options, stepLimit); });
  ExpectSameOutcome(fast, literal,
                    "/" + Printable(pattern) + "/ on \"" + Printable(text) + "\" options " +
                        std::to_string(options));
}

TEST(DifferentialTest, GeneratedPatternsMatchLikeTheLiteralMatcher) {
  detail::Matcher matcher;
  Generator generate(20261212);
  const int32_t options[] = {0, 1, 2, 4, 5};
  for (int i = 0; i < Scaled(20000) && !HasFatalFailure(); ++i) {
    const std::u16string pattern = generate.Pick(kPatternTokens, 9);
    const std::u16string text = generate.Pick(kTextTokens, 8);
    Compare(matcher, pattern, text, options[generate.Below(5)]);
  }
}

TEST(DifferentialTest, ValidationPatternsMatchLikeTheLiteralMatcher) {
  detail::Matcher matcher;
  Generator generate(5500);
  const std::vector<std::u16string> patterns = {
      u"([1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}|^$)",
      u"[A-Za-z0-9_]{0,12}", u"(^\\w{5}$|^$|^\\w{13}$)",
      u"(^[0-9a-fA-F]{10}$|^$|^[0-9a-fA-F]{26}$)", u"[\\x00-\\xff]*"};
  const std::vector<std::u16string> characters = {u"1", u"2", u"9", u"0", u".",     u"a",
                                                  u"F", u"_", u" ", u"-", u"\u0100"};
  for (int i = 0; i < Scaled(3000) && !HasFatalFailure(); ++i) {
    Compare(matcher, patterns[static_cast<size_t>(generate.Below(5))],
            generate.Pick(characters, 28), 0);
  }
}

// Case folding, control escapes and the code page over the characters where
// they act, and some beyond: ignoring case, each character against its
// neighbours at the distances of case partners; as a control escape; and
// every byte as a hexadecimal escape against the page's characters.
TEST(DifferentialTest, CaseFoldingAndTheCodePageLikeTheLiteralMatcher) {
  detail::Matcher matcher;
  std::vector<char16_t> characters;
  for (char16_t c = 1; c < 0x0600; ++c) {
    characters.push_back(c);
  }
  for (const char16_t c : {0x1E9E, 0x2126, 0x212A, 0x212B, 0x20AC, 0xF8F8, 0xFF21, 0xFF41}) {
    characters.push_back(c);
  }
  for (const char16_t c : characters) {
    std::u16string text;
    for (const int distance : {-0x50, -0x20, -1, 0, 1, 0x20, 0x50}) {
      text += static_cast<char16_t>(c + distance);
    }
    const std::u16string literal(1, c);
    Compare(matcher, literal, text, reIgnoreCase);
    Compare(matcher, u"[" + literal + u"]", text, reIgnoreCase);
    Compare(matcher, u"[" + literal + u"-" + literal + u"]", text, reIgnoreCase);
    Compare(matcher, u"\\c" + literal, u"\x01\x09\x1F", 0);
    if (HasFatalFailure()) {
      return;
    }
  }
  std::u16string page;
  for (char16_t c = 0; c < 0x0100; ++c) {
    page += c;
  }
  page += u"\u20AC\u201A\u0192\u2122\u0178";
  const std::u16string_view hex = u"0123456789ABCDEF";
  for (size_t byte = 0; byte < 256 && !HasFatalFailure(); ++byte) {
    const std::u16string escape = {u'\\', u'x', hex[byte / 16], hex[byte % 16]};
    Compare(matcher, escape, page, 0);
  }
}

// Counts are read as decimal numbers rounded half to even, however many
// digits the fraction has.
TEST(DifferentialTest, CountsReadLikeTheLiteralMatcher) {
  detail::Matcher matcher;
  const std::vector<std::u16string> counts = {u"2.5",
                                              u"3.5",
                                              u"2.4999",
                                              u"2.5000001",
                                              u"2.50000000000000000001",
                                              u"3.49999999999999999999",
                                              u"1.49999999999999999999",
                                              u"-0.5",
                                              u" 2",
                                              u"+2",
                                              u"2e1",
                                              u"0x2",
                                              u"2 5",
                                              u"1,2.5",
                                              u"0.5,2.5",
                                              u"2.5,",
                                              u"99999999999999999999",
                                              u"."};
  for (const auto& count : counts) {
    for (const auto& text : {u"aaaaa", u"a", u""}) {
      Compare(matcher, u"^a{" + count + u"}$", text, 0);
      Compare(matcher, u"^a{" + count + u"}?", text, 0);
    }
  }
}

// A quantifier's braces can cut a group open, leaving its "|" at the top of
// the rest: then the alternation holds the repeated copies on its first side.
TEST(DifferentialTest, RestWithItsOwnAlternativeAfterACountedRepetition) {
  detail::Matcher matcher;
  const std::vector<std::u16string> patterns = {u"a{3(}|)",     u"a{1,2(}|b)", u"a{2(}|)c",
                                                u"[ab]{2(}|x)", u"a{0,2(}|)",  u"a{2,(}|)"};
  const std::vector<std::u16string> texts = {u")", u"aa", u"aaa", u"ab)", u"b)", u"x)", u"c"};
  for (const auto& pattern : patterns) {
    for (const auto& text : texts) {
      Compare(matcher, pattern, text, 0);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// With a small step limit the iteration error comes early and often: both
// matchers must count the same steps to raise it on the same cases.
TEST(DifferentialTest, StepLimitStopsLikeTheLiteralMatcher) {
  constexpr int kLimits = 120;
  detail::Matcher matcher;
  Generator generate(1000);
  const int32_t options[] = {0, 1, 2, 4, 5};
  for (int i = 0; i < Scaled(30000) && !HasFatalFailure(); ++i) {
    const int limit = 1 + generate.Below(kLimits);
    const std::u16string pattern = generate.Pick(kPatternTokens, 9);
    const std::u16string text = generate.Pick(kTextTokens, 12);
    matcher.SetStepLimit(limit);
    Compare(matcher, pattern, text, options[generate.Below(5)], limit);
  }
}

// Long runs of one character take the repetitions to the nesting limit and
// beyond: the limit must stop both matchers at the same step.
TEST(DifferentialTest, RepetitionsReachTheNestingLimitLikeTheLiteralMatcher) {
  detail::Matcher matcher;
  const std::vector<std::u16string> patterns = {u"a{0,400}",      u"^a{2,400}$",       u"^a{990}",
                                                u"^[ab]{0,500}b", u"^(a)?a{0,400}",    u"^a{330,}",
                                                u"^a?a{0,340}a",  u"^x?a{1,2}a{0,400}"};
  const std::vector<int> lengths = {330, 331, 332, 333, 334, 335, 336, 496, 497, 498, 499,
                                    500, 501, 986, 987, 988, 989, 990, 991, 992, 997};
  for (const auto& pattern : patterns) {
    for (const int length : lengths) {
      const std::u16string text(static_cast<size_t>(length), u'a');
      Compare(matcher, pattern, text, 0);
      Compare(matcher, pattern, text + u"b", 0);
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

} // namespace
