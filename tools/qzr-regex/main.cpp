// qzr-regex: a command-line probe of the pattern engine. Reads JSON lines
// {"text": "...", "pattern": "...", "options": 0} on standard input and writes
// one JSON line per input with the match, its groups and the full-match
// verdict, or the engine error.
#include <iostream>
#include <string>

#include "JsonLine.h"
#include "regex/RegExpr.h"
#include "regex/RegExprState.h"
#include "text/Utf.h"

namespace {

// Printed when any argument is given.
constexpr const char* kUsage =
    "usage: qzr-regex < lines\n"
    "Each input line: {\"text\": \"...\", \"pattern\": \"...\", \"options\": 0}\n"
    "Each output line: {\"ok\": true, \"found\": ..., \"start\": ..., \"end\": ..., "
    "\"groups\": [[position, length], ...], \"count\": ..., \"full\": ...}\n"
    "or {\"ok\": false, \"number\": N, \"description\": \"...\"} when the engine raises.\n"
    "options: 1 ignore case, 2 single line, 4 multiline.\n";

// One decoded input line; options stays 0 when the member is absent.
struct Request {
  std::u16string text;
  std::u16string pattern;
  int32_t options = 0;
};

// text and pattern must both be strings. options may be left out, but when present it must be a
// number with no fraction: 4 is accepted, while 1.5 or "4" are refused. On failure, error holds
// the reason.
bool ReadRequest(const jsonline::Object& object, Request& request, std::string& error) {
  const auto text = object.find("text");
  const auto pattern = object.find("pattern");
  if (text == object.end() || !std::holds_alternative<std::u16string>(text->second) ||
      pattern == object.end() || !std::holds_alternative<std::u16string>(pattern->second)) {
    error = "\"text\" and \"pattern\" must be strings";
    return false;
  }
  request.text = std::get<std::u16string>(text->second);
  request.pattern = std::get<std::u16string>(pattern->second);
  if (const auto options = object.find("options"); options != object.end()) {
    const double* number = std::get_if<double>(&options->second);
    if (number == nullptr || *number != static_cast<int32_t>(*number)) {
      error = "\"options\" must be a whole number";
      return false;
    }
    request.options = static_cast<int32_t>(*number);
  }
  return true;
}

std::string ErrorLine(const modRegEx::RegExprError& error) {
  return "{\"ok\": false, \"number\": " + std::to_string(error.number()) +
         ", \"description\": " + jsonline::Quote(error.description()) + "}";
}

std::string MatchLine(const Request& request) {
  using namespace modRegEx;
  // RegExpr only tells whether a match was found; the positions and group count are read from
  // detail::ModuleState after it.
  const bool found = RegExpr(request.text, request.pattern, request.options);
  const MatchState& state = detail::ModuleState();
  std::string line = "{\"ok\": true, \"found\": " + std::string(found ? "true" : "false") +
                     ", \"start\": " + std::to_string(state.MatchStart) +
                     ", \"end\": " + std::to_string(state.MatchEnd) + ", \"groups\": [";
  // Groups are listed only when a match was found, numbered from 1, each as position and length
  // from RegExprIndex. count reports SubMatchCount either way.
  for (int32_t group = 1; found && group <= state.SubMatchCount; ++group) {
    int32_t position = 0;
    int32_t length = 0;
    RegExprIndex(group, position, length);
    line +=
        (group > 1 ? ", [" : "[") + std::to_string(position) + ", " + std::to_string(length) + "]";
  }
  line += "], \"count\": " + std::to_string(state.SubMatchCount) + ", \"full\": ";
  // IsFullMatch is called without options, so its verdict is given only for requests with options
  // 0; otherwise full is null.
  if (request.options != 0) {
    return line + "null}";
  }
  try {
    return line + (IsFullMatch(request.text, request.pattern) ? "true}" : "false}");
  } catch (const RegExprError& error) {
    return line + "null, \"full_error\": " + std::to_string(error.number()) + "}";
  }
}

// Input errors come back as input_error lines and set the sticky malformed flag. Engine errors
// from matching become an ErrorLine and leave that flag alone.
std::string Answer(const std::string& input, bool& malformed) {
  std::string error;
  Request request;
  const auto object = jsonline::ParseObject(input, error);
  if (!object || !ReadRequest(*object, request, error)) {
    malformed = true;
    return "{\"ok\": false, \"input_error\": " + jsonline::Quote(qzr::text::FromUtf8(error)) + "}";
  }
  try {
    return MatchLine(request);
  } catch (const modRegEx::RegExprError& engineError) {
    return ErrorLine(engineError);
  }
}

} // namespace

int main(int argc, char** argv) {
  // Any argument prints the usage; only --help counts as success.
  if (argc > 1) {
    std::cout << kUsage;
    return std::string(argv[1]) == "--help" ? 0 : 2;
  }
  std::ios::sync_with_stdio(false);
  bool malformed = false;
  std::string input;
  while (std::getline(std::cin, input)) {
    // Lines holding only spaces, tabs or carriage returns get no answer at all.
    if (input.find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    // One answer per line, flushed at once, so a caller can talk to the probe
    // line by line.
    std::cout << Answer(input, malformed) << std::endl;
  }
  // Exits 1 if any line could not be read as a request, else 0, even when the engine raised
  // errors.
  return malformed ? 1 : 0;
}
