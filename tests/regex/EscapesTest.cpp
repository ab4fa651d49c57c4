/*
 * Tests ExpandEspaces, which rewrites a pattern's escapes into the internal form before the rest
 * of the engine reads it. Class shorthands become bracket lists, and control, hexadecimal and
 * octal escapes become the character itself or a backslash and the character. \Q...\E quotes
 * metacharacters, and escapes it does not own pass through unchanged. Malformed control and octal
 * escapes raise error 20052, naming the routine.
 */
#include <gtest/gtest.h>

#include "RegexTestSupport.h"
#include "regex/Escapes.h"

namespace {

using modRegEx::detail::ExpandEspaces;

struct Expansion {
  std::u16string pattern;
  std::u16string expected;
};

class ExpandEspacesTest : public testing::TestWithParam<Expansion> {};

TEST_P(ExpandEspacesTest, RewritesIntoInternalForm) {
  EXPECT_EQ(ExpandEspaces(GetParam().pattern), GetParam().expected)
      << "pattern " << Printable(GetParam().pattern);
}

const std::u16string kWord = u"a-zA-Z0-9_\u0080\uF8F8";

// An escape of a letter yields the bare letter (\x41 to A), while one of punctuation or a control
// yields backslash plus the character (\x2e to \.). \x takes at most two digits (\x414 is A4) and
// leaves \xg as xg. Inside brackets \D splices in ^0-9 and \b becomes backspace. \x80 comes out as
// U+20AC, so bytes go through the code page.
INSTANTIATE_TEST_SUITE_P(
    Escapes, ExpandEspacesTest,
    testing::Values(
        Expansion{u"a\\d+", u"a[0-9]+"}, Expansion{u"[\\d_]", u"[0-9_]"},
        Expansion{u"[\\D]", u"[^0-9]"}, Expansion{u"[a\\D]", u"[a^0-9]"},
        Expansion{u"\\w", u"[" + kWord + u"]"}, Expansion{u"\\W", u"[^" + kWord + u"]"},
        Expansion{u"[\\w]", u"[" + kWord + u"]"}, Expansion{u"\\s", u"[ \\n\t\r\n]"},
        Expansion{u"\\S", u"[^ \\n\t\r\n]"}, Expansion{u"\\t", u"\\\t"}, Expansion{u"\t", u"\\\t"},
        Expansion{u"\\r", u"\\\r"}, Expansion{u"\\a", u"\\\a"}, Expansion{u"\\e", u"\\\x1B"},
        Expansion{u"\\f", u"\\\f"}, Expansion{u"\\cA", u"\\\x01"}, Expansion{u"\\ca", u"\\\x01"},
        Expansion{u"\\c_", u"\\\x1F"}, Expansion{u"\\c@", std::u16string(u"\\\0", 2)},
        Expansion{u"\\0101", u"A"}, Expansion{u"\\0", std::u16string(u"\\\0", 2)},
        Expansion{u"\\012x", u"\\\nx"},
        Expansion{u"\\08", std::u16string(u"\\\0"
                                          u"8",
                                          3)},
        Expansion{u"\\x41", u"A"}, Expansion{u"\\x4", u"\\\x04"}, Expansion{u"\\xg", u"xg"},
        Expansion{u"\\x414", u"A4"}, Expansion{u"\\x2e", u"\\."},
        Expansion{u"\\Q.*\\E+", u"\\.\\*+"}, Expansion{u"\\Qa\\b\\E", u"a\\\\b"},
        Expansion{u"\\Qa.b", u"a\\.b"}, Expansion{u"\\Q\u00E9\\E", u"\\\u00E9"},
        Expansion{u"\\n\\A\\Z\\1\\\\", u"\\n\\A\\Z\\1\\\\"}, Expansion{u"\\b[\\b]", u"\\b[\\\b]"},
        Expansion{u"[\\x00-\\xff]", std::u16string(u"[\\\0-\\\u00FF]", 7)},
        Expansion{u"ab\\", u"ab\\"}, Expansion{u"\\.\\(", u"\\.\\("},
        Expansion{u"[a]\\b", u"[a]\\b"}, Expansion{u"\\x80", u"\\\u20AC"}));

struct ExpansionError {
  std::u16string pattern;
  std::u16string message;
};

class ExpandEspacesErrorTest : public testing::TestWithParam<ExpansionError> {};

TEST_P(ExpandEspacesErrorTest, RaisesSyntaxError) {
  // Every case expects the same number 20052. Control errors quote the whole pattern after a
  // colon, while octal errors quote only the escape, with no colon.
  const auto error = ErrorOf([&] { ExpandEspaces(GetParam().pattern); });
  EXPECT_EQ(error.number(), 20052);
  EXPECT_EQ(error.description(), Description(u"ExpandEspaces", GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, ExpandEspacesErrorTest,
    testing::Values(
        ExpansionError{u"\\c?", u"Invalid control character in regular expression: \\c?"},
        ExpansionError{u"x\\c\u00E9",
                       u"Invalid control character in regular expression: x\\c\u00E9"},
        ExpansionError{u"ab\\c", u"Control character missing in regular expression: ab\\c"},
        ExpansionError{u"\\0400", u"Invalid octal value in regular expression \\0400"},
        ExpansionError{u"a\\0777b", u"Invalid octal value in regular expression \\0777"}));

} // namespace
