#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The pattern language read afresh for the reference matcher, from its
// written rules and without the engine's code: the ANSI code page, case
// folding, escape expansion, the cutting of groups and bracket expressions,
// and the rewriting and numbering of groups.
namespace reference {

inline constexpr int kMostGroups = 31;
inline constexpr int32_t kCountError = 20050;
inline constexpr int32_t kSyntaxError = 20052;
inline constexpr int32_t kArgumentError = 20053;

// Raises the engine's error: "Error in RegExpr.<routine>: <message>".
[[noreturn]] void Raise(int32_t number, std::u16string_view routine, std::u16string_view message);
std::u16string Decimal(int64_t value);

// Windows-1252, read through the C library's iconv: the character of a byte
// (a byte the page leaves undefined keeps its own code), and the byte of a
// character ('?' when the page has none).
char16_t AnsiChar(int byte);
int AnsiByte(char16_t c);

// Unicode's simple case mappings, from the C library, for the Latin letters up
// to U+017F and the basic Greek and Cyrillic capitals (U+0391..U+03AB,
// U+0400..U+042F) and their small letters, where a letter and its partner map
// to each other; every other character stays as it is.
char16_t Lower(char16_t c);
char16_t Upper(char16_t c);

// The length of the group (balanced parentheses) or bracket expression at the
// front of text; 0 when text does not begin with one or it is not closed.
size_t GroupLength(std::u16string_view text);
size_t BracketLength(std::u16string_view text);

// The group number a marker character at the front of text stands for, or 0.
int MarkerAt(std::u16string_view text);
// The pattern without group markers, as error messages quote it.
std::u16string WithoutMarkers(std::u16string_view pattern);

// The two stages before matching: escapes expanded, then groups rewritten
// into the internal form ("(" marker body marker ")") and counted in groups.
std::u16string ExpandEscapes(std::u16string_view pattern);
std::u16string RewriteGroups(std::u16string_view pattern, int16_t& groups);

} // namespace reference
