#pragma once

#include <cstdint>

namespace modRegEx {

// The ANSI code page the engine uses for octal and hexadecimal escapes and for
// control escapes: Windows-1252.

// The character that a byte has in the code page.
char16_t AnsiChar(uint8_t byte);

// The byte of a character in the code page, or the code of "?" when the page
// has no such character.
uint8_t AnsiCode(char16_t ch);

} // namespace modRegEx
