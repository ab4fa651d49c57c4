/*
 * Builds the errors the pattern engine raises: each carries a number, the source
 * "<program>.RegExpr" and a description prefixed with the routine name, and the description
 * converted to UTF-8 becomes the runtime_error message. The program name is worked out once, on
 * first use, and SetProgramName replaces it.
 */
#include "regex/RegExprError.h"

#include "text/Utf.h"

#include <cerrno> // program_invocation_short_name
#include <utility>

namespace modRegEx {
namespace {

std::string DefaultProgramName() {
#if defined(__GLIBC__)
  std::string name = program_invocation_short_name;
#else
  std::string name = "qzr";
#endif
  // The dot must not be the first character, so "app.bin" becomes "app" while ".cfg" stays whole.
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  return name;
}

std::string& ProgramName() {
  static std::string name = DefaultProgramName();
  return name;
}

} // namespace

RegExprError::RegExprError(int32_t number, std::string source, std::u16string description)
    : std::runtime_error(qzr::text::ToUtf8(description)), number_(number),
      source_(std::move(source)), description_(std::move(description)) {}

void RaiseRegExprError(std::u16string_view message, int32_t number, std::u16string_view routine) {
  std::u16string description = u"Error in RegExpr.";
  description += routine;
  description += u": ";
  description += message;
  throw RegExprError(number, ProgramName() + ".RegExpr", std::move(description));
}

void SetProgramName(std::string name) {
  ProgramName() = std::move(name);
}

std::u16string DecimalText(int64_t value) {
  const std::string digits = std::to_string(value);
  // Each ASCII digit becomes one 16-bit character: -12 gives u"-12".
  return {digits.begin(), digits.end()};
}

} // namespace modRegEx
