#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace modRegEx {

// An error raised by the pattern engine. Numbers: 20050 malformed counts and
// ranges, 20051 nothing to read back, 20052 malformed patterns and runaway
// matching, 20053 bad arguments.
class RegExprError : public std::runtime_error {
public:
  RegExprError(int32_t number, std::string source, std::u16string description);

  int32_t number() const noexcept { return number_; }
  const std::string& source() const noexcept { return source_; }
  const std::u16string& description() const noexcept { return description_; }

private:
  int32_t number_;
  std::string source_;
  std::u16string description_;
};

inline constexpr int32_t kErrCount = 20050;
inline constexpr int32_t kErrNoMatch = 20051;
inline constexpr int32_t kErrSyntax = 20052;
inline constexpr int32_t kErrArgument = 20053;

// Raises a RegExprError whose description reads
// "Error in RegExpr.<routine>: <message>".
[[noreturn]] void RaiseRegExprError(std::u16string_view message, int32_t number,
                                    std::u16string_view routine);

// The program name used as the error source ("<program>.RegExpr"). Defaults to
// the running executable's name without extension.
void SetProgramName(std::string name);

// Decimal text of a number, as error messages append it.
std::u16string DecimalText(int64_t value);

} // namespace modRegEx
