/*
 * Checks what can be read back after a call to RegExpr. RegExprResult and RegExprIndex take a
 * selector: -3 is the whole match, -2 the text before it, -1 the text after, 0 the group count,
 * and 1 upward a group. The tests cover results for unmatched, empty and repeated groups, and the
 * errors for bad selectors and for reading when there was no match. They also check how a failing
 * call affects the stored match: an option conflict keeps it, while an error raised during
 * matching clears it.
 */
#include <gtest/gtest.h>

#include "RegexTestSupport.h"
#include "regex/RegExpr.h"

namespace {

using namespace modRegEx;

// Both outputs start at -99, so a call that leaves them unset shows up in the comparison.
std::pair<int32_t, int32_t> Index(int32_t resultType) {
  int32_t position = -99;
  int32_t length = -99;
  RegExprIndex(resultType, position, length);
  return {position, length};
}

// How a result with no value comes back, as for an unmatched group.
const RegExprValue kEmpty = std::monostate{};

RegExprValue Text(std::u16string_view text) {
  return std::u16string(text);
}

TEST(ReadBackTest, GivesTheMatchItsSurroundingsAndGroups) {
  ASSERT_TRUE(RegExpr(u"xaby", u"a(b)(c)?", 0));
  EXPECT_EQ(RegExprResult(-3), Text(u"ab"));
  EXPECT_EQ(RegExprResult(-2), Text(u"x"));
  EXPECT_EQ(RegExprResult(-1), Text(u"y"));
  // The count is an int16_t, and the variant comparison checks the alternative's type as well as
  // the value.
  EXPECT_EQ(RegExprResult(0), RegExprValue(int16_t{2}));
  EXPECT_EQ(RegExprResult(1), Text(u"b"));
  EXPECT_EQ(RegExprResult(2), kEmpty);
  EXPECT_EQ(Index(-3), std::make_pair(2, 2));
  EXPECT_EQ(Index(-2), std::make_pair(1, 1));
  EXPECT_EQ(Index(-1), std::make_pair(4, 1));
  // Selector 0 in RegExprIndex gives the whole match's span, the same as -3.
  EXPECT_EQ(Index(0), std::make_pair(2, 2));
  EXPECT_EQ(Index(1), std::make_pair(3, 1));
  // The optional group that took no part reports position 0 and length 0.
  EXPECT_EQ(Index(2), std::make_pair(0, 0));
}

TEST(ReadBackTest, RefusesGroupsBeyondThePatternAndInvalidSelectors) {
  ASSERT_TRUE(RegExpr(u"xaby", u"a(b)(c)?", 0));
  struct Refusal {
    int32_t resultType;
    std::u16string message;
  };
  // Selectors 3 and 31 lie within the selector range but past this pattern's two groups, while -4
  // and 32 lie outside it. Errors from RegExprResult also name RegExprIndex as the routine.
  for (const Refusal& r : {Refusal{3, u"No match stored for regular sub-expression #3"},
                           Refusal{31, u"No match stored for regular sub-expression #31"},
                           Refusal{-4, u"Invalid value, parameter ResultType = -4"},
                           Refusal{32, u"Invalid value, parameter ResultType = 32"}}) {
    SCOPED_TRACE(r.resultType);
    const auto fromIndex = ErrorOf([&] { Index(r.resultType); });
    EXPECT_EQ(fromIndex.number(), 20053);
    EXPECT_EQ(fromIndex.description(), Description(u"RegExprIndex", r.message));
    const auto fromResult = ErrorOf([&] { RegExprResult(r.resultType); });
    EXPECT_EQ(fromResult.description(), Description(u"RegExprIndex", r.message));
  }
}

// With no groups, the count reads as empty rather than as zero.
TEST(ReadBackTest, CountOfAPatternWithoutGroupsIsEmpty) {
  ASSERT_TRUE(RegExpr(u"abc", u"b", 0));
  EXPECT_EQ(RegExprResult(0), kEmpty);
  EXPECT_EQ(RegExprResult(-2), Text(u"a"));
}

// x* matches nothing at position 1, so both the match and the text before it are empty.
TEST(ReadBackTest, EmptyMatchAtTheStart) {
  ASSERT_TRUE(RegExpr(u"abc", u"x*", 0));
  EXPECT_EQ(Index(-3), std::make_pair(1, 0));
  EXPECT_EQ(RegExprResult(-3), Text(u""));
  EXPECT_EQ(RegExprResult(-2), Text(u""));
  EXPECT_FALSE(IsFullMatch(u"abc", u"x*"));
}

// Both readers raise 20051, and each names itself as the routine.
TEST(ReadBackTest, NothingToReadAfterAFailedCall) {
  const std::u16string message = u"No match on last call to RegExpr, or RegExpr not called at all";
  ASSERT_FALSE(RegExpr(u"abc", u"x", 0));
  const auto fromResult = ErrorOf([] { RegExprResult(-3); });
  EXPECT_EQ(fromResult.number(), 20051);
  EXPECT_EQ(fromResult.description(), Description(u"RegExprResult", message));
  const auto fromIndex = ErrorOf([] { Index(-3); });
  EXPECT_EQ(fromIndex.number(), 20051);
  EXPECT_EQ(fromIndex.description(), Description(u"RegExprIndex", message));
}

// Option value 6 sets both line modes. The call is refused before the stored match is touched.
TEST(ReadBackTest, ConflictingOptionsLeaveThePreviousMatchReadable) {
  ASSERT_TRUE(RegExpr(u"xaby", u"a(b)", 0));
  const auto error = ErrorOf([] { RegExpr(u"zzz", u"z", 6); });
  EXPECT_EQ(error.number(), 20053);
  EXPECT_EQ(error.description(),
            Description(u"RegExpr",
                        u"Cannot specify both reSingleLine and reMultiline at the same time."));
  EXPECT_EQ(RegExprResult(-3), Text(u"ab"));
  EXPECT_EQ(RegExprResult(1), Text(u"b"));
}

// An error raised during matching, here from \2, leaves nothing readable, even though the previous
// call matched.
TEST(ReadBackTest, AnErrorWhileMatchingLeavesNoMatch) {
  ASSERT_TRUE(RegExpr(u"ab", u"a", 0));
  ErrorOf([] { RegExpr(u"a", u"(a)\\2", 0); });
  EXPECT_EQ(ErrorOf([] { RegExprResult(-3); }).number(), 20051);
}

// The non-ASCII pattern character appears in what() as UTF-8 bytes.
TEST(ReadBackTest, ErrorsCarrySourceAndUtf8Text) {
  const auto error = ErrorOf([] { RegExpr(u"", u"(\u00E9", 0); });
  EXPECT_TRUE(error.source().ends_with(".RegExpr")) << error.source();
  EXPECT_STREQ(error.what(),
               "Error in RegExpr.ProcessParentheses: Invalid regular expression: A closing ) "
               "expected: (\xC3\xA9");
}

// groups lists the expected results for groups 1 upward.
struct Captures {
  std::u16string pattern;
  std::u16string text;
  std::vector<RegExprValue> groups;
};

// A group keeps what it took on the path that finally matched. A failed alternative leaves it
// empty, an inner group keeps its capture from an earlier repetition, and captures made inside a
// lookahead survive it.
TEST(ReadBackTest, GroupsHoldThePathThatSucceeded) {
  for (const Captures& c : {
           Captures{u"(a)*", u"aaa", {Text(u"a")}},
           Captures{u"(a)|b", u"b", {kEmpty}},
           Captures{u"()", u"x", {Text(u"")}},
           Captures{u"(a|ab)(c)", u"abc", {Text(u"ab"), Text(u"c")}},
           Captures{u"((a)|b)+", u"ab", {Text(u"b"), Text(u"a")}},
           Captures{u"(?=(a))a", u"a", {Text(u"a")}},
           Captures{u"(a){2,3}", u"aaaa", {Text(u"a")}},
       }) {
    SCOPED_TRACE(Printable(c.pattern));
    ASSERT_TRUE(RegExpr(c.text, c.pattern, 0));
    for (size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(RegExprResult(static_cast<int32_t>(i + 1)), c.groups[i]) << "group " << i + 1;
    }
  }
}

TEST(ReadBackTest, RepeatedGroupKeepsTheLastRepetition) {
  ASSERT_TRUE(RegExpr(u"aaa", u"(a)*", 0));
  // The third of three repetitions: position 3, length 1.
  EXPECT_EQ(Index(1), std::make_pair(3, 1));
}

} // namespace
