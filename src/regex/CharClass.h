#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace modRegEx::detail {

// A bracket expression compiled for one case mode. Members are tried in
// written order and the first that matches wins; a faulty range raises its
// error only when the walk reaches it.
class CharClass {
public:
  CharClass(std::u16string_view expression, bool ignoreCase);

  // Characters matched at text[pos] (1, or 2 for the CR LF pair); 0 when the
  // class does not match there. Raises the range errors.
  int Match(std::u16string_view text, size_t pos) const;

  // How many one-character matches follow each other from text[pos], up to
  // limit of them.
  size_t MatchRun(std::u16string_view text, size_t pos, size_t limit) const;

  // The most characters one match consumes: 2 with a CR LF member, else 1.
  int MaxWidth() const { return maxWidth_; }

private:
  enum class Kind : uint8_t { Single, CrLf, Range };
  struct Member {
    Kind kind;
    char16_t low;
    char16_t high;
  };

  void Compile(std::u16string_view content);
  int Walk(std::u16string_view text, size_t pos) const;

  bool ignoreCase_;
  int maxWidth_ = 1;
  bool negated_ = false;
  std::vector<Member> members_;
  // Set when the walk ends in a faulty range: its error number and description.
  int32_t errorNumber_ = 0;
  std::u16string errorMessage_;
  // For classes without CR LF members and faults: membership of the first 256
  // characters (after case folding), so the common case needs no walk.
  bool useTable_ = false;
  std::bitset<256> table_;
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
