#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modRegEx::detail {

// A bracket expression compiled for one case mode. Members are tried in
// written order and the first that matches wins; a faulty range raises its
// error only when the walk reaches it. Compiled, the walk becomes a bitmap of
// the characters its single and range members hold (case folding included),
// over the codes up to the highest one any member holds, and a flag that says
// whether a CR LF member comes before every member that holds CR.
class CharClass {
public:
  CharClass(std::u16string_view expression, bool ignoreCase);

  // Characters matched at text[pos] (1, or 2 for the CR LF pair); 0 when the
  // class does not match there. Raises the range errors.
  int Match(std::u16string_view text, size_t pos) const {
    if (pos >= text.size()) {
      return 0;
    }
    if (crLfFirst_ && IsCrLfAt(text, pos)) {
      return negated_ ? 0 : 2;
    }
    if (Holds(text[pos])) {
      return negated_ ? 0 : 1;
    }
    if (errorNumber_ != 0) {
      RaiseFault();
    }
    return negated_ ? 1 : 0;
  }

  // Whether matching is a bitmap test alone: no CR LF member, no faulty range.
  bool IsPlain() const { return plain_; }
  // For plain classes: whether the class matches the character c.
  bool Accepts(char16_t c) const { return Holds(c) != negated_; }
  // For plain classes: how many characters from the start of [from, end) the
  // class matches one after another.
  size_t PlainRun(const char16_t* from, const char16_t* end) const {
    return negated_ ? RunWhile<false>(from, end) : RunWhile<true>(from, end);
  }

  // Whether a match can raise a range error (when no earlier member matches).
  bool HasFault() const { return errorNumber_ != 0; }

  // The most characters one match consumes: 2 with a CR LF member, else 1.
  int MaxWidth() const { return maxWidth_; }

  // 64-bit words of the membership bitmap, for the cache's bookkeeping.
  size_t BitmapWords() const { return bits_.size(); }

private:
  bool Holds(char16_t c) const { return c < limit_ && ((bits_[c >> 6] >> (c & 63)) & 1) != 0; }
  static bool IsCrLfAt(std::u16string_view text, size_t pos) {
    return pos + 1 < text.size() && text[pos] == u'\r' && text[pos + 1] == u'\n';
  }
  // The run of characters from the start of [from, end) whose membership is
  // held; the negation is decided once, outside the loop.
  template <bool held> size_t RunWhile(const char16_t* from, const char16_t* end) const {
    const uint64_t* const bits = bits_.data();
    const uint32_t heldBelow = limit_;
    const char16_t* at = from;
    for (; at < end; ++at) {
      const char16_t c = *at;
      if ((c < heldBelow && ((bits[c >> 6] >> (c & 63)) & 1) != 0) != held) {
        break;
      }
    }
    return static_cast<size_t>(at - from);
  }
  void Compile(std::u16string_view content, bool ignoreCase);
  void RecordFault(std::u16string message);
  [[noreturn]] void RaiseFault() const;

  bool negated_ = false;
  bool crLfFirst_ = false;
  bool plain_ = true;
  int maxWidth_ = 1;
  uint32_t limit_ = 0; // codes from here on are held by no member
  std::vector<uint64_t> bits_;
  // Set when the walk ends in a faulty range: its error number and description.
  int32_t errorNumber_ = 0;
  std::u16string errorMessage_;
};

// A bracket expression compiled for both case modes.
class CaseClasses {
public:
  explicit CaseClasses(std::u16string_view expression)
      : expression_(expression), caseSensitive_(expression, false),
        ignoringCase_(expression, true) {}

  const std::u16string& expression() const { return expression_; }
  const CharClass& ForCase(bool ignoreCase) const {
    return ignoreCase ? ignoringCase_ : caseSensitive_;
  }

private:
  std::u16string expression_;
  CharClass caseSensitive_;
  CharClass ignoringCase_;
};

} // namespace modRegEx::detail
