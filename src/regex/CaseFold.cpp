/*
 * Maps letters one-to-one between cases by arithmetic on code ranges: fixed offsets for ASCII,
 * Latin-1, Greek and Cyrillic, one special pair at 0x00FF and 0x0178, and parity rules for Latin
 * Extended-A. UpperChar undoes LowerChar range by range.
 */
#include "regex/CaseFold.h"

namespace modRegEx {
namespace {

bool IsLatinExtendedPairUpper(char16_t ch) {
  // Latin Extended-A pairs an upper-case letter with the next code, starting
  // on an even code in two stretches and on an odd code in two others.
  if ((ch >= 0x0100 && ch <= 0x012F) || (ch >= 0x0132 && ch <= 0x0137) ||
      (ch >= 0x014A && ch <= 0x0177)) {
    // 0x0100 is even, so it is upper case and lowers to 0x0101.
    return ch % 2 == 0;
  }
  if ((ch >= 0x0139 && ch <= 0x0148) || (ch >= 0x0179 && ch <= 0x017E)) {
    // In these stretches the odd code is upper: 0x0139 lowers to 0x013A.
    return ch % 2 == 1;
  }
  return false;
}

bool IsLatinExtendedPairLower(char16_t ch) {
  return ch > 0x0100 && IsLatinExtendedPairUpper(static_cast<char16_t>(ch - 1));
}

} // namespace

char16_t LowerChar(char16_t ch) {
  // The +0x20 ranges leave 0x00D7 and 0x03A2 unchanged.
  if ((ch >= u'A' && ch <= u'Z') || (ch >= 0x00C0 && ch <= 0x00DE && ch != 0x00D7) ||
      (ch >= 0x0391 && ch <= 0x03AB && ch != 0x03A2) || (ch >= 0x0410 && ch <= 0x042F)) {
    return static_cast<char16_t>(ch + 0x20);
  }
  if (ch >= 0x0400 && ch <= 0x040F) {
    // 0x0400 to 0x040F map to 0x0450 to 0x045F.
    return static_cast<char16_t>(ch + 0x50);
  }
  if (ch == 0x0178) {
    return 0x00FF;
  }
  if (IsLatinExtendedPairUpper(ch)) {
    return static_cast<char16_t>(ch + 1);
  }
  return ch;
}

char16_t UpperChar(char16_t ch) {
  if ((ch >= u'a' && ch <= u'z') || (ch >= 0x00E0 && ch <= 0x00FE && ch != 0x00F7) ||
      (ch >= 0x03B1 && ch <= 0x03CB && ch != 0x03C2) || (ch >= 0x0430 && ch <= 0x044F)) {
    return static_cast<char16_t>(ch - 0x20);
  }
  if (ch >= 0x0450 && ch <= 0x045F) {
    return static_cast<char16_t>(ch - 0x50);
  }
  if (ch == 0x00FF) {
    return 0x0178;
  }
  if (IsLatinExtendedPairLower(ch)) {
    return static_cast<char16_t>(ch - 1);
  }
  return ch;
}

} // namespace modRegEx
