/*
 * Prepares patterns for the reference matcher in two stages that must run in order. ExpandEscapes
 * rewrites escapes into plain, bracketed or backslash-quoted characters. RewriteGroups then turns
 * each capturing group into parentheses enclosing a pair of marker characters whose code is the
 * group number, counting groups as it goes. Both stages lean on GroupLength and BracketLength to
 * step over nested groups, bracket expressions and escape pairs as units. The Windows-1252 table
 * and the C.UTF-8 locale used for case mapping are built on first use and kept for the life of the
 * process, and failing to build either throws.
 */
#include "ReferencePattern.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <stdexcept>

#include "regex/RegExprError.h"

namespace reference {
namespace {

// Converts each byte on its own, and a byte iconv rejects keeps its own code. The two output bytes
// are read little-endian, so an output of {0x41, 0x00} becomes 0x0041.
const std::array<char16_t, 256>& CodePage() {
  static const std::array<char16_t, 256> page = [] {
    std::array<char16_t, 256> made{};
    const iconv_t convert = iconv_open("UTF-16LE", "CP1252");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv has no CP1252");
    }
    for (int byte = 0; byte < 256; ++byte) {
      char in = static_cast<char>(byte);
      unsigned char out[4] = {};
      char* inPointer = &in;
      char* outPointer = reinterpret_cast<char*>(out);
      size_t inLeft = 1;
      size_t outLeft = sizeof out;
      const bool converted =
          iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1);
      made[static_cast<size_t>(byte)] =
          converted ? static_cast<char16_t>(out[0] | (out[1] << 8)) : static_cast<char16_t>(byte);
    }
    iconv_close(convert);
    return made;
  }();
  return page;
}

// Opened once. The case functions take it explicitly, so the process-wide locale does not affect
// them.
locale_t Utf8Locale() {
  static const locale_t locale = [] {
    const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (made == static_cast<locale_t>(nullptr)) {
      throw std::runtime_error("no C.UTF-8 locale for case mappings");
    }
    return made;
  }();
  return locale;
}

bool InRange(char16_t c, char16_t first, char16_t last) {
  return c >= first && c <= last;
}

// A mapping taken only where the partner maps back.
char16_t Mapped(char16_t c, wint_t (*there)(wint_t, locale_t), wint_t (*back)(wint_t, locale_t)) {
  const wint_t partner = there(c, Utf8Locale());
  // The partner must fit in one UTF-16 unit and map back to c; otherwise c is kept, so only
  // two-way pairs fold. For c = 0x41 the partner 0x61 maps back, so the result is 0x61.
  return partner <= 0xFFFF && back(partner, Utf8Locale()) == c ? static_cast<char16_t>(partner) : c;
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return InRange(c, u'A', u'Z') || InRange(c, u'a', u'z') || InRange(c, u'0', u'9');
}

// "Between the characters of bytes 128 and 255": with Windows-1252 (U+20AC
// and U+00FF) no character is.
bool IsBareHigh(char16_t c) {
  return c >= AnsiChar(128) && c <= AnsiChar(255);
}

// Returns -1 for a non-hex character, which is how Hex knows where to stop.
int HexValue(char16_t c) {
  if (InRange(c, u'0', u'9')) {
    return c - u'0';
  }
  if (InRange(c, u'a', u'f')) {
    return c - u'a' + 10;
  }
  if (InRange(c, u'A', u'F')) {
    return c - u'A' + 10;
  }
  return -1;
}

std::u16string Escaped(char16_t c) {
  return std::u16string{u'\\', c};
}

// The literal form of a code page byte.
std::u16string Literal(int byte) {
  const char16_t c = AnsiChar(byte);
  // Letters, digits and bare high characters stand for themselves. Anything else is written after
  // a backslash so it is read literally; for example, byte 42 becomes a backslash followed by the
  // asterisk.
  return IsAsciiLetterOrDigit(c) || IsBareHigh(c) ? std::u16string(1, c) : Escaped(c);
}

// Gives the bracket content for a shorthand class, and an empty string for any other letter, which
// Escape uses to tell shorthands apart. The space set holds an escaped n, which a class member
// reads as the CR LF pair, beside the raw tab, CR and LF.
std::u16string ClassText(char16_t shorthand) {
  const std::u16string word = u"a-zA-Z0-9_\u0080\uF8F8";
  const std::u16string space = u" \\n\t\r\n";
  switch (shorthand) {
  case u'd':
    return u"0-9";
  case u'D':
    return u"^0-9";
  case u'w':
    return word;
  case u'W':
    return u"^" + word;
  case u's':
    return space;
  case u'S':
    return u"^" + space;
  default:
    return {};
  }
}

// Walks a pattern and writes its expanded form.
class Expansion {
public:
  explicit Expansion(std::u16string_view pattern) : pattern_(pattern) {}

  // Each step consumes at least one pattern character, so the loop ends. quoting_ chooses between
  // the \Q mode and ordinary reading.
  std::u16string Run() {
    while (at_ < pattern_.size()) {
      if (quoting_) {
        Quoted();
      } else {
        Plain();
      }
    }
    return out_;
  }

private:
  // Has no bounds check of its own; each caller tests Has first or reads the current character,
  // which is known to exist.
  char16_t At(size_t offset) const { return pattern_[at_ + offset]; }
  bool Has(size_t offset) const { return at_ + offset < pattern_.size(); }

  // Inside \Q...\E, letters, digits and bare high characters are copied, and \E ends quoting with
  // both its characters consumed. Every other character, a backslash included, comes out escaped.
  void Quoted() {
    const char16_t c = At(0);
    if (IsAsciiLetterOrDigit(c) || IsBareHigh(c)) {
      out_ += c;
    } else if (c == u'\\' && Has(1) && At(1) == u'E') {
      quoting_ = false;
      ++at_;
    } else if (c == u'\\') {
      out_ += u"\\\\";
    } else {
      out_ += Escaped(c);
    }
    ++at_;
  }

  // Control characters are written escaped. Square brackets toggle inBracket_, which decides how
  // shorthands and \b expand. Everything else is copied.
  void Plain() {
    const char16_t c = At(0);
    if (c <= 31) {
      out_ += Escaped(c);
      ++at_;
      return;
    }
    if (c == u'\\') {
      Escape();
      return;
    }
    if (c == u'[') {
      inBracket_ = true;
    } else if (c == u']') {
      inBracket_ = false;
    }
    out_ += c;
    ++at_;
  }

  void Escape() {
    // A backslash at the very end is kept bare.
    if (!Has(1)) {
      out_ += u'\\';
      ++at_;
      return;
    }
    const char16_t n = At(1);
    at_ += 2;
    // Outside a bracket the shorthand is wrapped, so \d becomes [0-9]. Inside one it is spliced
    // in, so [\d_] becomes [0-9_].
    if (!ClassText(n).empty()) {
      out_ += inBracket_ ? ClassText(n) : u"[" + ClassText(n) + u"]";
      return;
    }
    switch (n) {
    case u't':
      out_ += Escaped(u'\t');
      return;
    case u'r':
      out_ += Escaped(u'\r');
      return;
    case u'a':
      out_ += Escaped(u'\a');
      return;
    case u'e':
      out_ += Escaped(u'\x1B');
      return;
    case u'f':
      out_ += Escaped(u'\f'); // the form feed, of the two the escape may stand for
      return;
    case u'b':
      // Inside a class \b is the backspace character; outside it stays the word-boundary escape.
      out_ += inBracket_ ? Escaped(u'\b') : u"\\b";
      return;
    case u'c':
      Control();
      return;
    // \Q emits nothing; it switches Run over to Quoted until \E.
    case u'Q':
      quoting_ = true;
      return;
    case u'0':
      Octal();
      return;
    case u'x':
      Hex();
      return;
    default:
      out_ += Escaped(n);
      return;
    }
  }

  // at_ already points past the c. The letter is uppercased and mapped to its code page byte,
  // minus 64, so \cA and \ca both give 65 - 64 = 1. Any result outside 0..31 raises.
  void Control() {
    if (!Has(0)) {
      Raise(kSyntaxError, u"ExpandEspaces",
            u"Control character missing in regular expression: " + WithoutMarkers(pattern_));
    }
    const int code = AnsiByte(Upper(At(0))) - 64;
    if (code < 0 || code > 31) {
      Raise(kSyntaxError, u"ExpandEspaces",
            u"Invalid control character in regular expression: " + WithoutMarkers(pattern_));
    }
    out_ += Escaped(static_cast<char16_t>(code));
    ++at_;
  }

  // Reads at most three octal digits after \0: \0101 gives 1*64 + 0*8 + 1 = 65. Three digits can
  // reach 511, so values over 255 raise. With no digits at all, the value is 0.
  void Octal() {
    const size_t first = at_;
    int value = 0;
    while (at_ - first < 3 && Has(0) && InRange(At(0), u'0', u'7')) {
      value = value * 8 + (At(0) - u'0');
      ++at_;
    }
    if (value > 255) {
      Raise(kSyntaxError, u"ExpandEspaces",
            u"Invalid octal value in regular expression \\0" +
                std::u16string(pattern_.substr(first, at_ - first)));
    }
    out_ += Literal(value);
  }

  // Reads up to two hex digits: \x41 gives 65, while \x4g gives 4 and leaves the g. With no hex
  // digit, the backslash is dropped and a plain x is written.
  void Hex() {
    if (!Has(0) || HexValue(At(0)) < 0) {
      out_ += u'x';
      return;
    }
    int value = HexValue(At(0));
    ++at_;
    if (Has(0) && HexValue(At(0)) >= 0) {
      value = value * 16 + HexValue(At(0));
      ++at_;
    }
    out_ += Literal(value);
  }

  // A view, so the pattern must outlive the walker; ExpandEscapes ensures this by running the
  // walker at once.
  std::u16string_view pattern_;
  std::u16string out_;
  size_t at_ = 0;
  bool inBracket_ = false;
  bool quoting_ = false;
};

// Numbers groups from 1 in the order they open; a 32nd group raises.
int NewGroup(int16_t& groups) {
  if (++groups > kMostGroups) {
    Raise(kSyntaxError, u"CreateMatch",
          u"Too many subexpressions in regular expression (max " + Decimal(kMostGroups) + u").");
  }
  return groups;
}

// Unwraps one group cut out by GroupLength. Comments vanish, (?: becomes a plain unnumbered group,
// and lookaheads keep their three-character opening. A capturing group gets its number as a marker
// just inside both parentheses. The number is taken before the body is rewritten, so an outer
// group is numbered before its inner ones. Any other (? form raises. For a first group (ab), the
// result is an opening parenthesis, marker 1, ab, marker 1, and a closing parenthesis.
std::u16string RewriteGroup(std::u16string_view group, int16_t& groups) {
  const std::u16string_view body = group.substr(1, group.size() - 2);
  if (group.starts_with(u"(?#")) {
    return {};
  }
  if (group.starts_with(u"(?:")) {
    return u"(" + RewriteGroups(body.substr(2), groups) + u")";
  }
  if (group.starts_with(u"(?=") || group.starts_with(u"(?!")) {
    return std::u16string(group.substr(0, 3)) + RewriteGroups(body.substr(2), groups) + u")";
  }
  if (group == u"()" || group[1] != u'?') {
    const auto marker = static_cast<char16_t>(NewGroup(groups));
    return u"(" + std::u16string(1, marker) + RewriteGroups(body, groups) +
           std::u16string(1, marker) + u")";
  }
  Raise(kSyntaxError, u"ProcessParentheses",
        u"Invalid extended regular expression syntax: " + std::u16string(group));
}

} // namespace

// Forwards to the engine's error routine, which takes the message first.
void Raise(int32_t number, std::u16string_view routine, std::u16string_view message) {
  modRegEx::RaiseRegExprError(message, number, routine);
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

// Only the low eight bits are used, so 256 gives the same character as byte 0.
char16_t AnsiChar(int byte) {
  return CodePage()[static_cast<size_t>(byte & 0xFF)];
}

// Returns the first byte with that character, scanning from 0 to 255.
int AnsiByte(char16_t c) {
  for (int byte = 0; byte < 256; ++byte) {
    if (AnsiChar(byte) == c) {
      return byte;
    }
  }
  return '?';
}

// Only the listed ranges are mapped. The capital Greek and Cyrillic ranges here pair with the
// small-letter ranges in Upper.
char16_t Lower(char16_t c) {
  if (c <= 0x017F || InRange(c, 0x0391, 0x03AB) || InRange(c, 0x0400, 0x042F)) {
    return Mapped(c, towlower_l, towupper_l);
  }
  return c;
}

char16_t Upper(char16_t c) {
  if (c <= 0x017F || InRange(c, 0x03B1, 0x03CB) || InRange(c, 0x0430, 0x045F)) {
    return Mapped(c, towupper_l, towlower_l);
  }
  return c;
}

// Depth counts unescaped parentheses outside brackets, and the escape skip jumps over the escaped
// character. For (a(b))c, depth returns to zero at index 5, giving 6. An unbalanced start returns
// 0.
size_t GroupLength(std::u16string_view text) {
  if (!text.starts_with(u'(')) {
    return 0;
  }
  int depth = 0;
  bool inBracket = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'[') {
      inBracket = true;
    } else if (c == u']') {
      inBracket = false;
    } else if (c == u'(' && !inBracket) {
      ++depth;
    } else if (c == u')' && !inBracket && --depth == 0) {
      return i + 1;
    }
  }
  return 0;
}

// An escape pair never closes the expression: [a\]] has length 5, and []a] has length 4.
size_t BracketLength(std::u16string_view text) {
  if (!text.starts_with(u'[')) {
    return 0;
  }
  // A "]" closes from the third character on, the fourth after "[^".
  const size_t firstClosing = text.starts_with(u"[^") ? 3 : 2;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
    } else if (text[i] == u']' && i >= firstClosing) {
      return i + 1;
    }
  }
  return 0;
}

// Codes 1 through kMostGroups are read as markers; 0 means there is no marker.
int MarkerAt(std::u16string_view text) {
  return !text.empty() && InRange(text[0], 1, kMostGroups) ? text[0] : 0;
}

// Markers are dropped only outside bracket expressions and escape pairs, which are copied whole.
std::u16string WithoutMarkers(std::u16string_view pattern) {
  std::u16string out;
  size_t i = 0;
  while (i < pattern.size()) {
    if (MarkerAt(pattern.substr(i)) > 0) {
      ++i;
      continue;
    }
    size_t length = 1;
    if (pattern[i] == u'[' && BracketLength(pattern.substr(i)) > 0) {
      length = BracketLength(pattern.substr(i));
    } else if (pattern[i] == u'\\') {
      length = std::min<size_t>(2, pattern.size() - i);
    }
    out += pattern.substr(i, length);
    i += length;
  }
  return out;
}

std::u16string ExpandEscapes(std::u16string_view pattern) {
  return Expansion(pattern).Run();
}

// Walks one level of the pattern. Groups are rewritten in place by recursion, while bracket
// expressions and escape pairs are copied whole so their parentheses never count. groups carries
// the running count through the recursion. The error for an unclosed group quotes the rewritten
// part so far plus the rest, with markers removed.
std::u16string RewriteGroups(std::u16string_view pattern, int16_t& groups) {
  std::u16string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const std::u16string_view rest = pattern.substr(i);
    size_t length = 1;
    if (rest[0] == u'(') {
      length = GroupLength(rest);
      if (length == 0) {
        Raise(kSyntaxError, u"ProcessParentheses",
              u"Invalid regular expression: A closing ) expected: " +
                  WithoutMarkers(out + std::u16string(rest)));
      }
      out += RewriteGroup(rest.substr(0, length), groups);
      i += length;
      continue;
    }
    if (rest[0] == u'[') {
      length = BracketLength(rest);
      if (length == 0) {
        Raise(kSyntaxError, u"ProcessParentheses",
              u"Invalid regular expression: A closing ] expected.");
      }
    } else if (rest[0] == u'\\') {
      length = std::min<size_t>(2, rest.size());
    }
    out += rest.substr(0, length);
    i += length;
  }
  return out;
}

} // namespace reference
