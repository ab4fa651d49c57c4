#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "regex/RegExprError.h"

// Readable UTF-16 texts in test output.
inline std::string Printable(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  return out;
}

// Runs body and returns the engine error it raises; fails the test when it
// raises none.
inline modRegEx::RegExprError ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const modRegEx::RegExprError& error) {
    return error;
  }
  ADD_FAILURE() << "no RegExprError raised";
  return {0, "", u""};
}

inline std::u16string Description(std::u16string_view routine, std::u16string_view message) {
  return u"Error in RegExpr." + std::u16string(routine) + u": " + std::u16string(message);
}
