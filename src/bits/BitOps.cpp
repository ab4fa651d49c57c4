#include "bits/BitOps.h"

#include <cmath>
#include <iostream>
#include <string>
#include <utility>

namespace modBitOps {
namespace {

// A run-time error inside a routine, with the runtime's number and text.
struct RuntimeError {
  int number;
  std::string_view description;
};

constexpr RuntimeError kOverflow{6, "Overflow"};

void DefaultReporter(std::string_view title, std::string_view text) {
  std::cerr << title << ": " << text << '\n';
}

ErrorReporter& Reporter() {
  static ErrorReporter reporter = DefaultReporter;
  return reporter;
}

// Runs body; a run-time error inside it is reported under the routine's name
// and the routine returns fallback.
template <typename Result, typename Body>
Result Trapped(std::string_view routine, Result fallback, Body body) {
  try {
    return body();
  } catch (const RuntimeError& error) {
    Reporter()(routine,
               "Error: " + std::to_string(error.number) + ". " + std::string(error.description));
    return fallback;
  }
}

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;

} // namespace

void SetErrorReporter(ErrorReporter reporter) {
  Reporter() = reporter ? std::move(reporter) : ErrorReporter(DefaultReporter);
}

void BitSetInteger(int16_t& value, uint8_t bit) {
  value = Trapped<int16_t>("BitSetInteger", value,
                           [&] { return static_cast<int16_t>(value | Shli(1, bit)); });
}

void BitClearInteger(int16_t& value, uint8_t bit) {
  value = Trapped<int16_t>("BitClearInteger", value,
                           [&] { return static_cast<int16_t>(value & ~Shli(1, bit)); });
}

bool BitTestInteger(int16_t value, uint8_t bit) {
  return Trapped("BitTestInteger", false, [&] { return (value & Shli(1, bit)) != 0; });
}

bool BitTestLong(int32_t value, uint8_t bit) {
  return Trapped("BitTestLong", false, [&] { return (value & Shll(1, bit)) != 0; });
}

int16_t Shli(int16_t value, uint8_t bits) {
  return Trapped<int16_t>("Shli", 0, [&] {
    if (bits >= 16) {
      return int16_t{0};
    }
    // At most 32767 * 32768 in size: the product always fits in 32 bits.
    const auto factor = static_cast<int32_t>(std::ldexp(1.0, bits));
    return LongToInt(int32_t{value} * factor);
  });
}

int32_t Shll(int32_t value, uint8_t bits) {
  return Trapped<int32_t>("Shll", 0, [&] {
    if (bits >= 32) {
      return int32_t{0};
    }
    // Exact in double arithmetic: value has at most 31 significant bits.
    return dblToLong(static_cast<double>(value) * std::ldexp(1.0, bits));
  });
}

int16_t LongToInt(int32_t value) {
  return Trapped<int16_t>("LongToInt", 0, [&] {
    const int32_t low = value & 0xFFFF;
    return static_cast<int16_t>(low > 0x7FFF ? low - 0x10000 : low);
  });
}

int32_t dblToLong(double value) {
  return Trapped<int32_t>("dblToLong", 0, [&] {
    double x = value;
    // 2^32 itself is deliberately left unreduced: it wraps to 0 below.
    if (!(value >= 0 && value <= kTwoTo32)) {
      x = value - std::floor(value / kTwoTo32) * kTwoTo32;
    }
    if (x > kInt32Max) {
      x -= kTwoTo32;
    } else if (x < 0) {
      x += kTwoTo32;
    }
    const double rounded = std::nearbyint(x); // ties to even
    if (!(rounded >= kInt32Min && rounded <= kInt32Max)) {
      throw kOverflow; // also an infinite or undefined intermediate result
    }
    return static_cast<int32_t>(rounded);
  });
}

} // namespace modBitOps
