#include "JsonLine.h"

#include <charconv>
#include <cstdio>

#include "text/Utf.h"

namespace jsonline {
namespace {

class Reader {
public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<jsonline::Object> ReadObject(std::string& error) {
    jsonline::Object object;
    Skip();
    if (!Eat('{')) {
      return Fail(error, "expected an object");
    }
    Skip();
    if (Eat('}')) {
      return Finish(object, error);
    }
    while (true) {
      Skip();
      std::u16string key;
      if (!String(key)) {
        return Fail(error, "expected a member name");
      }
      Skip();
      if (!Eat(':')) {
        return Fail(error, "expected ':'");
      }
      Skip();
      Value value;
      // A nested object or array falls through to Number and fails there, so it is reported as an
      // unsupported or malformed value.
      if (!Member(value)) {
        return Fail(error, "unsupported or malformed value");
      }
      // Members are stored by assignment, so a repeated member name keeps its last value.
      object[qzr::text::ToUtf8(key)] = std::move(value);
      Skip();
      if (Eat('}')) {
        return Finish(object, error);
      }
      if (!Eat(',')) {
        return Fail(error, "expected ',' or '}'");
      }
    }
  }

private:
  static std::optional<jsonline::Object> Fail(std::string& error, const char* reason) {
    error = reason;
    return std::nullopt;
  }

  // Whitespace may follow the closing brace but nothing else: {"a": 1} x is refused, so a line
  // holds exactly one object.
  std::optional<jsonline::Object> Finish(jsonline::Object& object, std::string& error) {
    Skip();
    if (pos_ != text_.size()) {
      return Fail(error, "trailing characters after the object");
    }
    return std::move(object);
  }

  void Skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }

  bool Eat(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // substr clips at the end of the text, so a word running past the end compares unequal instead
  // of throwing; pos_ never exceeds the size here.
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) == word) {
      pos_ += word.size();
      return true;
    }
    return false;
  }

  // The first character picks the kind. Anything that is not a string or one of the three words is
  // tried as a number, which is how '{' and '[' get refused.
  bool Member(Value& value) {
    if (pos_ >= text_.size()) {
      return false;
    }
    if (text_[pos_] == '"') {
      std::u16string text;
      const bool ok = String(text);
      value = std::move(text);
      return ok;
    }
    if (Word("true")) {
      value = true;
      return true;
    }
    if (Word("false")) {
      value = false;
      return true;
    }
    if (Word("null")) {
      value = nullptr;
      return true;
    }
    return Number(value);
  }

  // from_chars stops at the first character it cannot use, so 12.5} leaves pos_ on the brace. No
  // digits at all, or a value out of double's range, is refused.
  bool Number(Value& value) {
    double number = 0;
    const char* begin = text_.data() + pos_;
    const auto [end, status] = std::from_chars(begin, text_.data() + text_.size(), number);
    if (status != std::errc() || end == begin) {
      return false;
    }
    pos_ += static_cast<size_t>(end - begin);
    value = number;
    return true;
  }

  bool String(std::u16string& out) {
    if (!Eat('"')) {
      return false;
    }
    std::string raw; // unescaped UTF-8 run, converted when an escape or the end comes
    auto flush = [&] {
      out += qzr::text::FromUtf8(raw);
      raw.clear();
    };
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        flush();
        return true;
      }
      // Raw bytes below 0x20 end the string with failure; they are accepted only in escaped form.
      if (static_cast<unsigned char>(c) < 0x20) {
        return false;
      }
      if (c != '\\') {
        raw += c;
        continue;
      }
      flush();
      if (pos_ >= text_.size()) {
        return false;
      }
      const char escape = text_[pos_++];
      switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += static_cast<char16_t>(escape);
        break;
      case 'b':
        out += u'\b';
        break;
      case 'f':
        out += u'\f';
        break;
      case 'n':
        out += u'\n';
        break;
      case 'r':
        out += u'\r';
        break;
      case 't':
        out += u'\t';
        break;
      case 'u': {
        unsigned code = 0;
        const char* begin = text_.data() + pos_;
        if (text_.size() - pos_ < 4 ||
            std::from_chars(begin, begin + 4, code, 16).ptr != begin + 4) {
          return false;
        }
        pos_ += 4;
        out += static_cast<char16_t>(code);
        break;
      }
      default:
        return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendEscape(std::string& out, char16_t c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
  out += buffer;
}

} // namespace

std::optional<Object> ParseObject(std::string_view line, std::string& error) {
  return Reader(line).ReadObject(error);
}

// Gathers units that need no escape into a run and converts the whole run to UTF-8 at once when an
// escape or the end comes; runStart marks the run's first unit.
std::string Quote(std::u16string_view text) {
  std::string out = "\"";
  size_t runStart = 0;
  auto flushRun = [&](size_t end) {
    out += qzr::text::ToUtf8(text.substr(runStart, end - runStart));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate followed by a low one is a valid pair; stepping past both leaves them in
    // the run for ToUtf8 to encode as one character.
    const bool pairedHigh =
        IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]);
    if (pairedHigh) {
      ++i; // the pair stays in the UTF-8 run
      continue;
    }
    const bool lone = IsHighSurrogate(c) || IsLowSurrogate(c);
    if (c < 0x20 || c == 0x7F || c == u'"' || c == u'\\' || lone) {
      flushRun(i);
      if (c == u'"' || c == u'\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else {
        AppendEscape(out, c);
      }
      runStart = i + 1;
    }
  }
  flushRun(text.size());
  out += '"';
  return out;
}

} // namespace jsonline
