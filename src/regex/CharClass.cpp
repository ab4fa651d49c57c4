#include "regex/CharClass.h"

#include <algorithm>

#include "regex/CaseFold.h"
#include "regex/Groups.h"
#include "regex/RegExprError.h"

namespace modRegEx::detail {
namespace {

constexpr char16_t kCr = 13;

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

struct Span {
  char16_t low;
  char16_t high;
};

bool TestBit(const std::vector<uint64_t>& bits, uint32_t c) {
  return (c >> 6) < bits.size() && ((bits[c >> 6] >> (c & 63)) & 1) != 0;
}

void SetBit(std::vector<uint64_t>& bits, uint32_t c) {
  bits[c >> 6] |= uint64_t{1} << (c & 63);
}

void SetSpan(std::vector<uint64_t>& bits, Span span) {
  uint32_t c = span.low;
  while (c <= span.high) {
    if ((c & 63) == 0 && span.high - c >= 63) {
      bits[c >> 6] = ~uint64_t{0};
      c += 64;
    } else {
      SetBit(bits, c);
      ++c;
    }
  }
}

} // namespace

CharClass::CharClass(std::u16string_view expression, bool ignoreCase) {
  std::u16string_view content = expression.substr(1, expression.size() - 2);
  if (!content.empty() && content[0] == u'^') {
    negated_ = true;
    content.remove_prefix(1);
  }
  Compile(content, ignoreCase);
  plain_ = maxWidth_ == 1 && errorNumber_ == 0;
}

// Walks the members once, in written order, as a match would: up to a faulty
// range, where every later match that no earlier member took raises.
void CharClass::Compile(std::u16string_view content, bool ignoreCase) {
  std::vector<Span> spans;
  bool crHeld = false;
  bool crLfSeen = false;
  size_t i = 0;
  while (i < content.size()) {
    const ClassChar x = ReadClassChar(content, i, ignoreCase);
    Span span{x.ch, x.ch};
    if (i + 1 < content.size() && content[i] == u'-') {
      ++i;
      const ClassChar y = ReadClassChar(content, i, ignoreCase);
      if (x.crLf || y.crLf) {
        RecordFault(u"Range start or end longer than 1 character: [" + StripMarkers(content) +
                    u"]");
        break;
      }
      if (x.ch > y.ch) {
        RecordFault(u"Invalid range in regular expression [" + std::u16string(content) + u"]");
        break;
      }
      span.high = y.ch;
    } else if (x.crLf) {
      if (!crLfSeen) {
        crLfFirst_ = !crHeld; // the first CR LF member decides
      }
      crLfSeen = true;
      maxWidth_ = 2;
      continue;
    }
    crHeld = crHeld || (span.low <= kCr && kCr <= span.high);
    spans.push_back(span);
  }
  if (spans.empty()) {
    return;
  }
  const auto highest = std::max_element(spans.begin(), spans.end(), [](Span a, Span b) {
                         return a.high < b.high;
                       })->high;
  limit_ = highest + 1u;
  if (ignoreCase) {
    limit_ = std::max<uint32_t>(limit_, kFirstUnfolded);
  }
  bits_.assign((limit_ + 63) / 64, 0);
  for (const Span span : spans) {
    SetSpan(bits_, span);
  }
  if (ignoreCase) {
    // The members are lower case; a character is held when its lower case is.
    const std::vector<uint64_t> lower = bits_;
    for (uint32_t c = 0; c < kFirstUnfolded; ++c) {
      if (TestBit(lower, LowerChar(static_cast<char16_t>(c)))) {
        SetBit(bits_, c);
      } else {
        bits_[c >> 6] &= ~(uint64_t{1} << (c & 63));
      }
    }
  }
}

void CharClass::RecordFault(std::u16string message) {
  errorNumber_ = kErrCount;
  errorMessage_ = std::move(message);
}

void CharClass::RaiseFault() const {
  RaiseRegExprError(errorMessage_, errorNumber_, u"MatchSquareBrackets");
}

} // namespace modRegEx::detail
