/*
 * Table-driven checks of the matcher's answers. Each MatchCase gives a pattern, a subject text and
 * options, and expects either no match or the 1-based start and text of the first match found. The
 * cases are grouped by feature into parameterized suites that all run through one test body, which
 * calls RegExpr and then reads the whole-match span back with RegExprIndex. A second fixture
 * checks the error number and description raised when matching reaches a faulty part of a pattern.
 * Plain tests pin the iteration and nesting limits at their edges.
 */
#include <gtest/gtest.h>

#include "RegexTestSupport.h"
#include "regex/RegExpr.h"

namespace {

using namespace modRegEx;

// Sentinel for the start field. Reported positions are 1-based, so a real match never reports a
// start below 1.
constexpr int32_t kNoMatch = -1;

struct MatchCase {
  std::u16string pattern;
  std::u16string text;
  int32_t options;
  int32_t start; // kNoMatch when the pattern must not match
  std::u16string matched;
};

// Lets gtest print a failing parameter readably, with both UTF-16 strings passed through Printable
// before streaming.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << "/" << Printable(c.pattern) << "/ on \"" << Printable(c.text) << "\" options "
      << c.options;
}

class MatcherTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatcherTest, FindsTheFirstMatchInOrderOfTries) {
  const MatchCase& c = GetParam();
  // Options are bit flags such as reIgnoreCase. The result only says whether any start position
  // produced a match.
  const bool found = RegExpr(c.text, c.pattern, c.options);
  // ASSERT rather than EXPECT, so a wrong verdict stops the test before it reads back a match that
  // may not exist.
  ASSERT_EQ(found, c.start != kNoMatch);
  if (found) {
    int32_t position = 0;
    int32_t length = 0;
    // Selector -3 is the whole match. Position comes back 1-based and length in characters.
    RegExprIndex(-3, position, length);
    EXPECT_EQ(position, c.start);
    // Turns the 1-based position into an offset. For a{2} on "baaa", position 2 and length 2 give
    // substr(1, 2), which is "aa".
    EXPECT_EQ(c.text.substr(static_cast<size_t>(position - 1), static_cast<size_t>(length)),
              c.matched);
  }
}

// The line break that several cases below treat as one unit, for example \n matching both
// characters.
const std::u16string kCrLf = u"\r\n";

// Covers greedy and lazy forms, counted repetitions and their odd spellings. Fractional counts are
// expected to round half to even, so {1.5} and {2.5} both mean two. A leading blank is allowed.
// {0x3} reads as zero copies and matches the empty string. An unclosed brace or a leading * is
// literal text.
INSTANTIATE_TEST_SUITE_P(
    Quantifiers, MatcherTest,
    testing::Values(
        MatchCase{u"a{2,3}", u"aaaa", 0, 1, u"aaa"}, MatchCase{u"a{2,3}?", u"aaaa", 0, 1, u"aa"},
        MatchCase{u"a{2,}?", u"aaaa", 0, 1, u"aa"}, MatchCase{u"a{2,}", u"aaaa", 0, 1, u"aaaa"},
        MatchCase{u"a{2}", u"baaa", 0, 2, u"aa"}, MatchCase{u"a{,2}", u"aaa", 0, 1, u"aa"},
        MatchCase{u"a{1.5}", u"aaa", 0, 1, u"aa"}, MatchCase{u"a{2.5}", u"aaa", 0, 1, u"aa"},
        // Just above one half: three, however far down the fraction the rest is.
        MatchCase{u"a{2.50000000000000000001}", u"aaaa", 0, 1, u"aaa"},
        MatchCase{u"a{ 2}", u"aaa", 0, 1, u"aa"}, MatchCase{u"a{0x3}", u"aaa", 0, 1, u""},
        MatchCase{u"ba{0}", u"ba", 0, 1, u"b"}, MatchCase{u"ba{0,0}", u"ba", 0, 1, u"b"},
        MatchCase{u"ba{,0}c", u"bc", 0, 1, u"bc"}, MatchCase{u"a*?b", u"aaab", 0, 1, u"aaab"},
        MatchCase{u"a+", u"", 0, kNoMatch, u""}, MatchCase{u"x*", u"abc", 0, 1, u""},
        MatchCase{u"a+?", u"aaa", 0, 1, u"a"}, MatchCase{u"a??b", u"ab", 0, 1, u"ab"},
        MatchCase{u"*a", u"x*a", 0, 2, u"*a"}, MatchCase{u"a{", u"a{", 0, 1, u"a{"},
        MatchCase{u"a{2", u"a{2", 0, 1, u"a{2"}));

// Alternatives are tried left to right, and the first that lets the rest match wins. So a|ab on
// "ab" gives "a", while ab|a gives "ab". An empty alternative matches the empty string at position
// 1.
INSTANTIATE_TEST_SUITE_P(Alternation, MatcherTest,
                         testing::Values(MatchCase{u"(a|ab)c", u"abc", 0, 1, u"abc"},
                                         MatchCase{u"a|ab", u"ab", 0, 1, u"a"},
                                         MatchCase{u"ab|a", u"ab", 0, 1, u"ab"},
                                         MatchCase{u"x|", u"ab", 0, 1, u""},
                                         MatchCase{u"(?:c|b)+", u"abcb", 0, 2, u"bcb"}));

INSTANTIATE_TEST_SUITE_P(BackReferencesAndLookahead, MatcherTest,
                         testing::Values(MatchCase{u"(a)\\1", u"aa", 0, 1, u"aa"},
                                         MatchCase{u"(a)?\\1", u"b", 0, kNoMatch, u""},
                                         MatchCase{u"(a)\\1", u"aA", reIgnoreCase, 1, u"aA"},
                                         MatchCase{u"(?=a)a", u"a", 0, 1, u"a"},
                                         MatchCase{u"(?!a).", u"a", 0, kNoMatch, u""},
                                         MatchCase{u"(?!a).", u"b", 0, 1, u"b"},
                                         MatchCase{u"\\bab\\b", u"x ab y", 0, 3, u"ab"},
                                         MatchCase{u"\\bab\\b", u"xab", 0, kNoMatch, u""},
                                         MatchCase{u"\\Bb", u"ab", 0, 2, u"b"},
                                         MatchCase{u"a\\", u"ba", 0, 2, u"a"},
                                         MatchCase{u"a\\", u"ab", 0, kNoMatch, u""}));

// CR LF counts as one line break. The dot refuses the pair unless reSingleLine is set, but takes a
// lone CR or LF. $ and \Z may sit before a final CR LF. ^ and $ see inner breaks only under
// reMultiline. \n and [\n] consume both characters, and ^\s\s$ fails on CR LF because \s takes the
// whole pair at once.
INSTANTIATE_TEST_SUITE_P(
    LineBreaksAndAnchors, MatcherTest,
    testing::Values(
        MatchCase{u".", kCrLf, 0, kNoMatch, u""}, MatchCase{u".", u"\r", 0, 1, u"\r"},
        MatchCase{u".", u"\n", 0, 1, u"\n"}, MatchCase{u"..", kCrLf, reSingleLine, 1, kCrLf},
        MatchCase{u"a$", u"a", 0, 1, u"a"}, MatchCase{u"a$", u"a" + kCrLf, 0, 1, u"a"},
        MatchCase{u"a$", u"a" + kCrLf + u"b", 0, kNoMatch, u""},
        MatchCase{u"a$", u"a" + kCrLf + u"b", reMultiline, 1, u"a"},
        MatchCase{u"^b", u"a" + kCrLf + u"b", 0, kNoMatch, u""},
        MatchCase{u"^b", u"a" + kCrLf + u"b", reMultiline, 4, u"b"},
        MatchCase{u"\\n", u"a" + kCrLf, 0, 2, kCrLf},
        MatchCase{u"[\\n]", u"a" + kCrLf, 0, 2, kCrLf}, MatchCase{u"[^\\n]", kCrLf, 0, 2, u"\n"},
        MatchCase{u"[^\\n]", u"\r", 0, 1, u"\r"}, MatchCase{u"\\s", kCrLf, 0, 1, kCrLf},
        MatchCase{u"^\\s\\s$", kCrLf, 0, kNoMatch, u""}, MatchCase{u"\\Aa", u"aa", 0, 1, u"a"},
        MatchCase{u"a\\Z", u"a" + kCrLf, 0, 1, u"a"}));

// Class members are tried in order, and the first that fits decides how much is taken: [\r\n]
// takes only the CR of CR LF, while [\n\r] takes the pair. A leading ], a leading or trailing -
// and a non-leading ^ are literal. [az-a] matches a before its reversed range is read.
INSTANTIATE_TEST_SUITE_P(
    Classes, MatcherTest,
    testing::Values(
        MatchCase{u"[A-C]", u"b", reIgnoreCase, 1, u"b"},
        MatchCase{u"[A-C]", u"b", 0, kNoMatch, u""}, MatchCase{u"[az-a]", u"a", 0, 1, u"a"},
        MatchCase{u"[-a]+", u"x-a", 0, 2, u"-a"}, MatchCase{u"[a-]+", u"x-a", 0, 2, u"-a"},
        MatchCase{u"[a^]+", u"x^a", 0, 2, u"^a"}, MatchCase{u"[]a]+", u"x]a", 0, 2, u"]a"},
        MatchCase{u"[\\x00-\\xff]*", u"ab\u0100", 0, 1, u"ab"},
        MatchCase{u"[\\r\\n]", kCrLf, 0, 1, u"\r"}, MatchCase{u"[\\n\\r]", kCrLf, 0, 1, kCrLf},
        MatchCase{u"\\d+", u"ab123", 0, 3, u"123"},
        MatchCase{u"\u00C9", u"\u00E9", reIgnoreCase, 1, u"\u00E9"}));

// An expected error: its number, the routine the description names, and the message.
struct ErrorCase {
  std::u16string pattern;
  std::u16string text;
  int32_t number;
  std::u16string routine;
  std::u16string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << "/" << Printable(c.pattern) << "/ on \"" << Printable(c.text) << "\"";
}

class MatcherErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(MatcherErrorTest, RaisesWhenTheMatcherReachesTheFault) {
  const ErrorCase& c = GetParam();
  // Every error case runs without options.
  const auto error = ErrorOf([&] { RegExpr(c.text, c.pattern, 0); });
  EXPECT_EQ(error.number(), c.number);
  EXPECT_EQ(error.description(), Description(c.routine, c.message));
}

// Shared message for the iteration-limit error.
const std::u16string kRunaway =
    u"Maximum number of iterations exceeded. Possibly an infinite loop.";

// Covers nested quantifiers, bad counts and ranges, back-references past the last group, and
// runaway matching. The [^z-a] message quotes the class without its ^. A 500-character run exceeds
// the limit where 499 pass. A huge counted repetition of a long group fails as runaway rather than
// as a count error.
INSTANTIATE_TEST_SUITE_P(
    Errors, MatcherErrorTest,
    testing::Values(
        ErrorCase{u"a**", u"a", 20052, u"GetNextRegExpr", u"Nested +?*{} in regular expression."},
        ErrorCase{u"a+{2}", u"a", 20052, u"GetNextRegExpr", u"Nested +?*{} in regular expression."},
        ErrorCase{u"a*??", u"a", 20052, u"GetNextRegExpr", u"Nested +?*{} in regular expression."},
        ErrorCase{u"a{3,1}", u"a", 20050, u"DoRegExpr",
                  u"Upper limit is less than lower limit in regular expression {3,1}"},
        ErrorCase{u"a{-1}", u"a", 20050, u"DoRegExpr",
                  u"Count is less than zero in regular expression {-1}"},
        ErrorCase{u"a{-1,}?", u"a", 20050, u"DoRegExpr",
                  u"Count is less than zero in regular expression {-1,}"},
        ErrorCase{u"a{-2,-1}", u"a", 20050, u"DoRegExpr",
                  u"Upper or lower limit is less than zero in regular expression {-2,-1}"},
        ErrorCase{u"[z-a]", u"q", 20050, u"MatchSquareBrackets",
                  u"Invalid range in regular expression [z-a]"},
        ErrorCase{u"[^z-a]", u"q", 20050, u"MatchSquareBrackets",
                  u"Invalid range in regular expression [z-a]"},
        ErrorCase{u"[\\n-a]", u"q", 20050, u"MatchSquareBrackets",
                  u"Range start or end longer than 1 character: [\\n-a]"},
        ErrorCase{u"(a)\\2", u"a", 20052, u"MatchAtom",
                  u"Not so many sub-expressions in this regular expression: \\2"},
        ErrorCase{u"(a*)*", u"b", 20052, u"DoRegExpr", kRunaway},
        ErrorCase{u"[\\x00-\\xff]*", std::u16string(500, u'x'), 20052, u"DoRegExpr", kRunaway},
        ErrorCase{u"(abcdefghijklmnopqrstuvwxyz0123456789){0,32767}", u"x", 20052, u"DoRegExpr",
                  kRunaway}));

// Faults are raised only when matching reaches them. An empty text gives the class nothing to
// test. The first alternative b already matches. The a member matches before z-a is read. And a
// fails on x before \2 is looked at.
TEST(MatcherErrorTest, FaultsThatAreNeverReachedRaiseNothing) {
  EXPECT_FALSE(RegExpr(u"", u"[z-a]", 0));
  EXPECT_TRUE(RegExpr(u"b", u"b|a{3,1}", 0));
  EXPECT_TRUE(RegExpr(u"a", u"[az-a]", 0));
  EXPECT_FALSE(RegExpr(u"x", u"a\\2", 0));
}

TEST(MatcherErrorTest, NestingLimitAllowsFourHundredNinetyNineCharacters) {
  // The edge just below the 500-character case that raises the runaway error.
  EXPECT_TRUE(IsFullMatch(std::u16string(499, u'x'), u"[\\x00-\\xff]*"));
}

// Counts at the 16-bit limit need no error: 32767 required copies simply fail on three characters,
// and up to 32767 optional copies still match exactly three.
TEST(MatcherErrorTest, LargeCountsWithinTheGuardsStillMatch) {
  EXPECT_FALSE(RegExpr(u"aaa", u"a{32767}", 0));
  EXPECT_TRUE(IsFullMatch(u"aaa", u"a{0,32767}"));
}

// Each repetition of a group with alternatives nests three steps and recurses,
// so this reaches the deepest nesting the limit allows.
TEST(MatcherErrorTest, DeepestNestingFitsTheStack) {
  // Two characters apart: 332 still matches in full, while 334 raises the runaway number.
  EXPECT_TRUE(IsFullMatch(std::u16string(332, u'a'), u"(?:a|b)*"));
  const auto error = ErrorOf([] { IsFullMatch(std::u16string(334, u'a'), u"(?:a|b)*"); });
  EXPECT_EQ(error.number(), 20052);
}

} // namespace
