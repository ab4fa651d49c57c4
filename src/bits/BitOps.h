#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Numbered bits of the 16- and 32-bit flag words that cameras report and
// accept, and the shift and conversion routines they rest on. Bits count from
// 0, the least significant. A bit number outside the value's width selects no
// bit. Each routine traps its own run-time errors: it reports them through the
// error reporter and returns its default result.
namespace modBitOps {

// Receives a trapped error: the routine's name as title and the text
// "Error: <number>. <description>".
using ErrorReporter = std::function<void(std::string_view title, std::string_view text)>;

// Replaces the reporter; an empty function restores the default, which writes
// to standard error.
void SetErrorReporter(ErrorReporter reporter);

void BitSetInteger(int16_t& value, uint8_t bit);
void BitClearInteger(int16_t& value, uint8_t bit);
bool BitTestInteger(int16_t value, uint8_t bit);
bool BitTestLong(int32_t value, uint8_t bit);

// Left shifts within 16 / 32 bits: bits moved past the top are dropped and the
// top bit becomes the sign; 0 when shifting by the width or more.
int16_t Shli(int16_t value, uint8_t bits);
int32_t Shll(int32_t value, uint8_t bits);

// The low 16 bits of value read as a signed 16-bit value.
int16_t LongToInt(int32_t value);

// value reduced modulo 2^32 into the signed 32-bit range and rounded half to
// even; a result that does not fit is an overflow (reported, result 0).
int32_t dblToLong(double value);

} // namespace modBitOps
