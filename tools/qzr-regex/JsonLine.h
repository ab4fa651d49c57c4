#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// JSON lines whose strings carry 16-bit text: "\uXXXX" escapes decode to
// single 16-bit units (lone surrogates included), other characters from UTF-8.
// Only flat objects are read: string, number, boolean and null members.
namespace jsonline {

using Value = std::variant<std::nullptr_t, bool, double, std::u16string>;
using Object = std::map<std::string, Value>;

// The object on one line, or nothing with a reason in error.
std::optional<Object> ParseObject(std::string_view line, std::string& error);

// A JSON string literal for 16-bit text: control characters and unpaired
// surrogates as "\uXXXX", everything else in UTF-8.
std::string Quote(std::u16string_view text);

} // namespace jsonline
