#include "regex/CharClass.h"

#include <algorithm>

#include "regex/CaseFold.h"
#include "regex/Groups.h"
#include "regex/RegExprError.h"

namespace modRegEx::detail {
namespace {

constexpr char16_t kCr = 13;
constexpr char16_t kLf = 10;

struct ClassChar {
  char16_t ch = 0;
  bool crLf = false;
};

// Reads one member character at content[i]: an escaped "n" or "N" is the CR LF
// pair, any other escaped character and any unescaped one stands for itself.
ClassChar ReadClassChar(std::u16string_view content, size_t& i, bool ignoreCase) {
  ClassChar c;
  if (content[i] == u'\\' && i + 1 < content.size()) {
    c.ch = content[i + 1];
    c.crLf = c.ch == u'n' || c.ch == u'N';
    i += 2;
  } else {
    c.ch = content[i];
    i += 1;
  }
  if (ignoreCase && !c.crLf) {
    c.ch = LowerChar(c.ch);
  }
  return c;
}

bool CrLfAt(std::u16string_view text, size_t pos) {
  return pos + 1 < text.size() && text[pos] == kCr && text[pos + 1] == kLf;
}

} // namespace

CharClass::CharClass(std::u16string_view expression, bool ignoreCase) : ignoreCase_(ignoreCase) {
  std::u16string_view content = expression.substr(1, expression.size() - 2);
  if (!content.empty() && content[0] == u'^') {
    negated_ = true;
    content.remove_prefix(1);
  }
  Compile(content);
}

void CharClass::Compile(std::u16string_view content) {
  size_t i = 0;
  while (i < content.size()) {
    const ClassChar x = ReadClassChar(content, i, ignoreCase_);
    if (i + 1 < content.size() && content[i] == u'-') {
      ++i;
      const ClassChar y = ReadClassChar(content, i, ignoreCase_);
      if (x.crLf || y.crLf) {
        errorNumber_ = kErrCount;
        errorMessage_ =
            u"Range start or end longer than 1 character: [" + StripMarkers(content) + u"]";
        break;
      }
      if (x.ch > y.ch) {
        errorNumber_ = kErrCount;
        errorMessage_ = u"Invalid range in regular expression [" + std::u16string(content) + u"]";
        break;
      }
      members_.push_back({Kind::Range, x.ch, y.ch});
    } else {
      members_.push_back({x.crLf ? Kind::CrLf : Kind::Single, x.ch, x.ch});
    }
  }
  useTable_ = errorNumber_ == 0;
  for (const Member& member : members_) {
    if (member.kind == Kind::CrLf) {
      useTable_ = false;
      maxWidth_ = 2;
    } else {
      for (unsigned c = member.low; c <= member.high && c < table_.size(); ++c) {
        table_.set(c);
      }
    }
  }
}

int CharClass::Match(std::u16string_view text, size_t pos) const {
  if (pos >= text.size()) {
    return 0;
  }
  const char16_t c = ignoreCase_ ? LowerChar(text[pos]) : text[pos];
  if (useTable_ && c < table_.size()) {
    return table_.test(c) != negated_ ? 1 : 0;
  }
  const int length = Walk(text, pos);
  if (negated_) {
    return length == 0 ? 1 : 0;
  }
  return length;
}

size_t CharClass::MatchRun(std::u16string_view text, size_t pos, size_t limit) const {
  const size_t end = std::min(text.size(), pos + limit);
  size_t at = pos;
  if (useTable_ && !ignoreCase_) {
    while (at < end && text[at] < table_.size() && table_.test(text[at]) != negated_) {
      ++at;
    }
  }
  while (at < end && Match(text, at) == 1) {
    ++at;
  }
  return at - pos;
}

int CharClass::Walk(std::u16string_view text, size_t pos) const {
  const char16_t c = ignoreCase_ ? LowerChar(text[pos]) : text[pos];
  const bool pair = CrLfAt(text, pos);
  for (const Member& member : members_) {
    switch (member.kind) {
    case Kind::Single:
      if (c == member.low) {
        return 1;
      }
      break;
    case Kind::CrLf:
      if (pair) {
        return 2;
      }
      break;
    case Kind::Range:
      if (member.low <= c && c <= member.high) {
        return 1;
      }
      break;
    }
  }
  if (errorNumber_ != 0) {
    RaiseRegExprError(errorMessage_, errorNumber_, u"MatchSquareBrackets");
  }
  return 0;
}

} // namespace modRegEx::detail
