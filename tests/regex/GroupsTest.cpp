/*
 * Tests ProcessParentheses, which rewrites groups into the internal form and counts the capturing
 * ones. Each capturing group gets its number as a marker character just inside both parentheses.
 * (?: becomes a plain parenthesis, (?#...) comments vanish, and lookaheads stay as written. Also
 * covered are the helpers that measure a leading balanced group or bracket and the one that strips
 * markers.
 */
#include <gtest/gtest.h>

#include "RegexTestSupport.h"
#include "regex/Groups.h"

namespace {

using namespace modRegEx::detail;

struct Rewrite {
  std::u16string pattern;
  std::u16string internal;
  int groups;
};

class ProcessParenthesesTest : public testing::TestWithParam<Rewrite> {};

// count is only an output; it ends as the number of capturing groups found.
TEST_P(ProcessParenthesesTest, RewritesAndCountsGroups) {
  int16_t count = 0;
  EXPECT_EQ(ProcessParentheses(GetParam().pattern, count), GetParam().internal);
  EXPECT_EQ(count, GetParam().groups);
}

// Groups are numbered in the order they open, so in (a)(b(c)) the b group is 2 and the nested c
// group is 3. A stray ) as in a) passes unchanged. A ] right after [ or [^ is a literal, not the
// close.
INSTANTIATE_TEST_SUITE_P(
    Groups, ProcessParenthesesTest,
    testing::Values(Rewrite{u"(a)(b(c))",
                            u"(\x01"
                            u"a\x01)(\x02"
                            u"b(\x03"
                            u"c\x03)\x02)",
                            3},
                    Rewrite{u"(?:a)b", u"(a)b", 0}, Rewrite{u"(?#note)b", u"b", 0},
                    Rewrite{u"(?=a)", u"(?=a)", 0}, Rewrite{u"(?!a)", u"(?!a)", 0},
                    Rewrite{u"(?=(a))",
                            u"(?=(\x01"
                            u"a\x01))",
                            1},
                    Rewrite{u"()", u"(\x01\x01)", 1}, Rewrite{u"a)", u"a)", 0},
                    Rewrite{u"\\(a\\)", u"\\(a\\)", 0}, Rewrite{u"[(]", u"[(]", 0},
                    Rewrite{u"[]a]", u"[]a]", 0}, Rewrite{u"[^]a]", u"[^]a]", 0},
                    Rewrite{u"(?:(a)|(?:b))",
                            u"((\x01"
                            u"a\x01)|(b))",
                            1}));

struct GroupError {
  std::u16string pattern;
  std::u16string routine;
  std::u16string message;
};

class ProcessParenthesesErrorTest : public testing::TestWithParam<GroupError> {};

TEST_P(ProcessParenthesesErrorTest, RaisesSyntaxError) {
  int16_t count = 0;
  const auto error = ErrorOf([&] { ProcessParentheses(GetParam().pattern, count); });
  EXPECT_EQ(error.number(), 20052);
  EXPECT_EQ(error.description(), Description(GetParam().routine, GetParam().message));
}

// Builds a pattern of n capturing groups, used to sit on and just past the group limit.
std::u16string Groups(int n) {
  std::u16string pattern;
  for (int i = 0; i < n; ++i) {
    pattern += u"(a)";
  }
  return pattern;
}

// The quoted pattern is the rewritten text up to where reading stopped. a(?#x)(b shows as a(b, and
// (?:x)(?:y(z) as (x)(?:y(z), because only the first (?: was rewritten before the missing ) was
// found. The 32-group case is raised under CreateMatch, not ProcessParentheses.
INSTANTIATE_TEST_SUITE_P(
    Groups, ProcessParenthesesErrorTest,
    testing::Values(GroupError{u"(?i)", u"ProcessParentheses",
                               u"Invalid extended regular expression syntax: (?i)"},
                    GroupError{u"(ab", u"ProcessParentheses",
                               u"Invalid regular expression: A closing ) expected: (ab"},
                    GroupError{u"a(?#x)(b", u"ProcessParentheses",
                               u"Invalid regular expression: A closing ) expected: a(b"},
                    GroupError{u"(?:x)(?:y(z)", u"ProcessParentheses",
                               u"Invalid regular expression: A closing ) expected: (x)(?:y(z)"},
                    GroupError{u"[ab", u"ProcessParentheses",
                               u"Invalid regular expression: A closing ] expected."},
                    GroupError{u"[]", u"ProcessParentheses",
                               u"Invalid regular expression: A closing ] expected."},
                    GroupError{Groups(32), u"CreateMatch",
                               u"Too many subexpressions in regular expression (max 31)."}));

// 31 groups are the most accepted; one more raises the error above.
TEST(ProcessParenthesesTest, AcceptsThirtyOneGroups) {
  int16_t count = 0;
  ProcessParentheses(Groups(31), count);
  EXPECT_EQ(count, 31);
}

// 20000 non-capturing levels must pass without exhausting the stack. Each (?: shrinks to one (, so
// the result is 20000 + 1 + 20000 = 40001 characters.
TEST(ProcessParenthesesTest, DeepNestingNeedsNoDeepStack) {
  const int depth = 20000;
  std::u16string pattern;
  for (int i = 0; i < depth; ++i) {
    pattern += u"(?:";
  }
  pattern += u"a";
  pattern += std::u16string(depth, u')');
  int16_t count = 0;
  const std::u16string internal = ProcessParentheses(pattern, count);
  EXPECT_EQ(internal.size(), 2 * static_cast<size_t>(depth) + 1);
}

// The length covers the leading balanced group up to and including its closer, and is 0 when the
// text does not open with it or never closes. In (a[)]b)c the ) inside brackets is skipped, giving
// 7. In (a\)b)c the escaped ) is skipped, giving 6.
TEST(CutTest, CutsBalancedGroupsAndBrackets) {
  EXPECT_EQ(CutParenthesesLength(u"(a[)]b)c"), 7U);
  EXPECT_EQ(CutParenthesesLength(u"(a\\)b)c"), 6U);
  EXPECT_EQ(CutParenthesesLength(u"(ab"), 0U);
  EXPECT_EQ(CutParenthesesLength(u"a(b)"), 0U);
  EXPECT_EQ(CutSquareBracketsLength(u"[]a]b"), 4U);
  EXPECT_EQ(CutSquareBracketsLength(u"[^]a]b"), 5U);
  EXPECT_EQ(CutSquareBracketsLength(u"[a\\]]b"), 5U);
  EXPECT_EQ(CutSquareBracketsLength(u"[]"), 0U);
  EXPECT_EQ(CutSquareBracketsLength(u"[^]"), 0U);
}

// A marker inside a closed bracket or right after a backslash stays, and a bare one goes. In an
// unclosed bracket, [\x01 still loses its marker.
TEST(StripMarkersTest, RemovesMarkersOutsideBracketsOnly) {
  EXPECT_EQ(StripMarkers(u"(\x01"
                         u"a\x01)"),
            u"(a)");
  EXPECT_EQ(StripMarkers(u"[\x01]\\\x02\x03"), u"[\x01]\\\x02");
  EXPECT_EQ(StripMarkers(u"[\x01"), u"[");
}

} // namespace
