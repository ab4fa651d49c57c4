#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "regex/MatchState.h"

// Group parsing: turns the escape-expanded pattern into the internal pattern,
// where capturing group n reads "(" + marker n + body + marker n + ")" and the
// marker of group n is the character of code n.
namespace modRegEx::detail {

// Length of the balanced group at the front of text, or 0 when text does not
// begin with "(" or the group is not closed.
size_t CutParenthesesLength(std::u16string_view text);
// Length of the bracket expression at the front of text, or 0 when text does
// not begin with "[" or the expression is not closed. A "]" right after "[" or
// "[^" is a member.
size_t CutSquareBracketsLength(std::u16string_view text);

// Cut the group / bracket expression from the front of text (changed in place);
// "" when there is none.
std::u16string CutParentheses(std::u16string& text);
std::u16string CutSquareBrackets(std::u16string& text);

char16_t MarkerChar(int group);
// Code of the first character when it is a group marker (1 to 31), else 0.
int MarkerCode(std::u16string_view text);

// The pattern without group markers, for quoting patterns in error messages.
std::u16string StripMarkers(std::u16string_view pattern);

// Allocates the next group number; raises when there would be more than 31.
int CreateMatch(int16_t& subMatchCount);

// Rewrites groups into the internal form, counting capturing groups.
std::u16string ProcessParentheses(std::u16string_view pattern, int16_t& subMatchCount);

// A marker atom met while matching: the first marker of a group opens it at
// position, the second closes it. The atom is consumed when it acts.
void OpenSubMatch(MatchState& state, std::u16string& atom, int32_t position);
void CloseSubMatch(MatchState& state, std::u16string& atom, int32_t position);
// Both, in that order, for a marker of group n; position is where the
// remaining text starts (1-based).
void MarkSubMatch(MatchState& state, int group, int32_t position);

// Captured text of a closed group.
std::u16string_view SubMatchText(const MatchState& state, int group);

} // namespace modRegEx::detail
