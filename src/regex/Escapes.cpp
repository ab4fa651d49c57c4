/*
 * Rewrites a user pattern into the internal form in one left-to-right pass. The Expander walks the
 * pattern with a position and appends to an output string; each escape handler returns how many
 * pattern characters it used, and the main loop advances by that count. Two flags carry state from
 * one character to the next: whether a bracket expression is open, which decides how shorthands
 * and "\b" expand, and whether a "\Q" quote is open. EscapeLiteral writes a byte's code page
 * character, with a backslash in front unless it is an ASCII letter, digit or high character.
 */
#include "regex/Escapes.h"

#include "regex/AnsiCodePage.h"
#include "regex/CaseFold.h"
#include "regex/Groups.h"
#include "regex/RegExprError.h"
#include "text/Utf.h"

namespace modRegEx::detail {
namespace {

constexpr std::u16string_view kRoutine = u"ExpandEspaces";
constexpr char16_t kTab = 9;
constexpr char16_t kCr = 13;

// The word class: ASCII letters, digits, "_" and the characters U+0080 and
// U+F8F8.
constexpr std::u16string_view kWordClass = u"a-zA-Z0-9_\u0080\uF8F8";
// Space, the CR LF pair (backslash n inside brackets), TAB, CR and LF.
constexpr std::u16string_view kSpaceClass = u" \\n\t\r\n";

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Characters from the one of byte 128 to the one of byte 255 stand bare.
bool IsBareHighChar(char16_t c) {
  return c >= AnsiChar(128) && c <= AnsiChar(255);
}

bool IsOctalDigit(char16_t c) {
  return c >= u'0' && c <= u'7';
}

std::u16string ShorthandClass(char16_t name) {
  switch (name) {
  case u'd':
    return u"0-9";
  case u'D':
    return u"^0-9";
  case u'w':
    return std::u16string(kWordClass);
  case u'W':
    return u"^" + std::u16string(kWordClass);
  case u's':
    return std::u16string(kSpaceClass);
  case u'S':
    return u"^" + std::u16string(kSpaceClass);
  default:
    return {};
  }
}

bool IsShorthand(char16_t name) {
  return name == u'd' || name == u'D' || name == u'w' || name == u'W' || name == u's' ||
         name == u'S';
}

void AppendEscaped(std::u16string& out, char16_t c) {
  out += u'\\';
  out += c;
}

class Expander {
public:
  explicit Expander(std::u16string_view pattern) : pattern_(pattern) {}

  std::u16string Run() {
    // A "\Q" that is never closed with "\E" quotes everything to the end of the pattern.
    while (pos_ < pattern_.size()) {
      if (quoting_) {
        QuotedStep();
      } else {
        Step();
      }
    }
    return std::move(out_);
  }

private:
  void QuotedStep() {
    const char16_t c = pattern_[pos_];
    // Inside a quote, letters, digits and high characters go through bare; any other character
    // gets a backslash so that later stages read it as a literal.
    if (IsAsciiAlnum(c) || IsBareHighChar(c)) {
      out_ += c;
      pos_ += 1;
    } else if (c == u'\\' && pos_ + 1 < pattern_.size() && pattern_[pos_ + 1] == u'E') {
      quoting_ = false;
      pos_ += 2;
    } else if (c == u'\\') {
      out_ += u"\\\\";
      pos_ += 1;
    } else {
      AppendEscaped(out_, c);
      pos_ += 1;
    }
  }

  void Step() {
    const char16_t c = pattern_[pos_];
    // For example, a TAB (9) in the pattern becomes a backslash followed by the TAB.
    if (c <= 31) {
      AppendEscaped(out_, c);
      pos_ += 1;
    } else if (c == u'\\') {
      pos_ += Escape();
    } else {
      // Only unescaped brackets change the flag: "\[" and "\]" go through Escape and leave it
      // alone.
      if (c == u'[') {
        inBracket_ = true;
      } else if (c == u']') {
        inBracket_ = false;
      }
      out_ += c;
      pos_ += 1;
    }
  }

  // Appends the expansion of the escape at pos_; returns its length.
  size_t Escape() {
    // A backslash that ends the pattern is kept by itself and uses one character.
    if (pos_ + 1 >= pattern_.size()) {
      out_ += u'\\';
      return 1;
    }
    const char16_t n = pattern_[pos_ + 1];
    if (IsShorthand(n)) {
      // Inside brackets the shorthand is spliced in bare, so "[\d_]" becomes "[0-9_]"; outside it
      // gets brackets of its own, so "\d" becomes "[0-9]".
      if (inBracket_) {
        out_ += ShorthandClass(n);
      } else {
        out_ += u'[' + ShorthandClass(n) + u']';
      }
      return 2;
    }
    switch (n) {
    case u't':
      AppendEscaped(out_, kTab);
      return 2;
    case u'r':
      AppendEscaped(out_, kCr);
      return 2;
    case u'a':
      AppendEscaped(out_, 7);
      return 2;
    case u'e':
      AppendEscaped(out_, 27);
      return 2;
    case u'f':
      AppendEscaped(out_, 12);
      return 2;
    // "\b" is a backspace (8) inside brackets and a word boundary outside them.
    case u'b':
      if (inBracket_) {
        AppendEscaped(out_, 8);
      } else {
        out_ += u"\\b";
      }
      return 2;
    case u'c':
      return ControlEscape();
    case u'Q':
      quoting_ = true;
      return 2;
    case u'0':
      return OctalEscape();
    case u'x':
      return HexEscape();
    default:
      // Any other escape keeps its backslash, so "\." stays a literal dot.
      AppendEscaped(out_, n);
      return 2;
    }
  }

  size_t ControlEscape() {
    if (pos_ + 2 >= pattern_.size()) {
      RaiseRegExprError(u"Control character missing in regular expression: " +
                            StripMarkers(pattern_),
                        kErrSyntax, kRoutine);
    }
    // The letter's code minus 64 gives the control code: "\cJ" gives 74 - 64 = 10, which is LF.
    // Results outside 0 to 31 raise an error.
    const int code = AnsiCode(UpperChar(pattern_[pos_ + 2])) - 64;
    if (code < 0 || code > 31) {
      RaiseRegExprError(u"Invalid control character in regular expression: " +
                            StripMarkers(pattern_),
                        kErrSyntax, kRoutine);
    }
    AppendEscaped(out_, static_cast<char16_t>(code));
    return 3;
  }

  size_t OctalEscape() {
    size_t digits = 0;
    int value = 0;
    // Reads up to three octal digits after "\0": "\0101" gives 64 + 0 + 1 = 65. A bare "\0" gives
    // 0, and "\0777" gives 511, which raises an error.
    while (digits < 3 && pos_ + 2 + digits < pattern_.size() &&
           IsOctalDigit(pattern_[pos_ + 2 + digits])) {
      value = value * 8 + (pattern_[pos_ + 2 + digits] - u'0');
      ++digits;
    }
    if (value > 255) {
      RaiseRegExprError(u"Invalid octal value in regular expression \\0" +
                            std::u16string(pattern_.substr(pos_ + 2, digits)),
                        kErrSyntax, kRoutine);
    }
    out_ += EscapeLiteral(value);
    return 2 + digits;
  }

  size_t HexEscape() {
    size_t digits = 0;
    int value = 0;
    // Reads up to two hex digits: "\x41" gives 65. With no digits, the backslash is dropped and
    // only "x" is written.
    while (digits < 2 && pos_ + 2 + digits < pattern_.size() &&
           qzr::text::HexDigitValue(pattern_[pos_ + 2 + digits]) >= 0) {
      value = value * 16 + qzr::text::HexDigitValue(pattern_[pos_ + 2 + digits]);
      ++digits;
    }
    if (digits == 0) {
      out_ += u'x';
    } else {
      out_ += EscapeLiteral(value);
    }
    return 2 + digits;
  }

  std::u16string_view pattern_;
  std::u16string out_;
  size_t pos_ = 0;
  bool inBracket_ = false;
  bool quoting_ = false;
};

} // namespace

std::u16string EscapeLiteral(int code) {
  const char16_t c = AnsiChar(static_cast<uint8_t>(code));
  // Other characters, such as punctuation, get a backslash so that they match literally.
  if (IsAsciiAlnum(c) || IsBareHighChar(c)) {
    return std::u16string(1, c);
  }
  return std::u16string{u'\\', c};
}

std::u16string ExpandEspaces(std::u16string_view pattern) {
  return Expander(pattern).Run();
}

} // namespace modRegEx::detail
