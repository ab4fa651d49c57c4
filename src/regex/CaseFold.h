#pragma once

namespace modRegEx {

// Simple one-to-one case mapping of the Latin, Greek and Cyrillic letters
// (ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic). Characters
// outside those blocks map to themselves.
char16_t LowerChar(char16_t ch);

// LowerChar maps every character from this code on to itself.
inline constexpr char16_t kFirstUnfolded = 0x0430;
char16_t UpperChar(char16_t ch);

} // namespace modRegEx
