#include "ReferenceRegExpr.h"

#include <string>
#include <vector>

#include "regex/CaseFold.h"
#include "regex/Escapes.h"
#include "regex/Executor.h"
#include "regex/Groups.h"
#include "regex/PatternSyntax.h"
#include "regex/RegExpr.h"
#include "regex/RegExprError.h"
#include "regex/RegExprState.h"

namespace reference {
namespace {

using namespace modRegEx;
using namespace modRegEx::detail;

const std::u16string kCrLf = u"\r\n";

std::u16string Lower(std::u16string text) {
  for (auto& c : text) {
    c = LowerChar(c);
  }
  return text;
}

void Consume(std::u16string& text, size_t count) {
  text.erase(0, std::min(count, text.size()));
}

class Engine {
public:
  Engine(MatchState& state, int64_t stepLimit) : s_(state), stepLimit_(stepLimit) {}

  bool Scan(const std::u16string& pattern) {
    const std::u16string& text = s_.SearchText;
    for (size_t i = 1; i <= text.size() + 1; ++i) {
      std::u16string rest = text.substr(i - 1);
      if (DoRegExpr(rest, pattern)) {
        s_.MatchStart = static_cast<int32_t>(i);
        s_.MatchEnd = static_cast<int32_t>(text.size() - rest.size());
        return true;
      }
    }
    return false;
  }

private:
  bool DoRegExpr(std::u16string& text, std::u16string pattern) {
    if (pattern.empty()) {
      return true;
    }
    if (++s_.NestingLevel > kMaxNestingLevel || ++steps_ > stepLimit_) {
      RaiseRegExprError(u"Maximum number of iterations exceeded. Possibly an infinite loop.",
                        kErrSyntax, u"DoRegExpr");
    }
    bool result = false;
    std::u16string rest;
    if (SplitAlternatives(pattern, rest)) {
      result = TryPattern(text, pattern) || TryPattern(text, rest);
    } else {
      const std::vector<SubMatchRecord> saved(s_.SubMatches.begin() + 1,
                                              s_.SubMatches.begin() + 1 + s_.SubMatchCount);
      std::u16string quantifier;
      const std::u16string atom = GetNextRegExpr(pattern, quantifier);
      if (!quantifier.empty()) {
        for (const auto& attempt : QuantifierTries(atom, quantifier, pattern)) {
          if (TryPattern(text, attempt)) {
            result = true;
            break;
          }
        }
      } else {
        result = SingleAtom(text, atom, pattern);
      }
      if (!result) {
        std::copy(saved.begin(), saved.end(), s_.SubMatches.begin() + 1);
      }
    }
    --s_.NestingLevel;
    return result;
  }

  bool TryPattern(std::u16string& text, const std::u16string& pattern) {
    std::u16string copy = text;
    if (DoRegExpr(copy, pattern)) {
      text = copy;
      return true;
    }
    return false;
  }

  bool SingleAtom(std::u16string& text, std::u16string atom, const std::u16string& rest) {
    if (IsLookahead(atom)) {
      std::u16string copy = text;
      bool found = DoRegExpr(copy, atom.substr(3, atom.size() - 4));
      if (atom[2] == u'!') {
        found = !found;
      }
      return found && TryPattern(text, rest);
    }
    if (IsGroup(atom)) {
      for (const auto& attempt : GroupTries(atom, rest)) {
        if (TryPattern(text, attempt)) {
          return true;
        }
      }
      return false;
    }
    if (IsBracketExpression(atom)) {
      return MatchSquareBrackets(text, atom) && TryPattern(text, rest);
    }
    if (atom.size() == 1 && MarkerCode(atom) > 0) {
      const auto position = static_cast<int32_t>(s_.SearchText.size() - text.size() + 1);
      OpenSubMatch(s_, atom, position);
      CloseSubMatch(s_, atom, position);
      return TryPattern(text, rest);
    }
    std::u16string copy = text;
    if (MatchAtom(copy, atom) && TryPattern(copy, rest)) {
      text = copy;
      return true;
    }
    return false;
  }

  bool IgnoreCase() const { return (s_.MatchOptions & reIgnoreCase) != 0; }
  bool Multiline() const { return (s_.MatchOptions & reMultiline) != 0; }
  bool SingleLine() const { return (s_.MatchOptions & reSingleLine) != 0; }

  std::u16string Folded(std::u16string text) const {
    return IgnoreCase() ? Lower(std::move(text)) : text;
  }

  bool MatchAtom(std::u16string& text, const std::u16string& atom) {
    const std::u16string c = Folded(text.substr(0, 1));
    if (atom == u"^") {
      return AtTextStart(text) || (Multiline() && TextBefore(text, 2) == kCrLf);
    }
    if (atom == u"$") {
      return c.empty() || (Multiline() && text.starts_with(kCrLf)) ||
             (!Multiline() && text == kCrLf);
    }
    if (atom == u".") {
      if (c.empty() || (!SingleLine() && (text.starts_with(kCrLf) ||
                                          (c == u"\n" && TextBefore(text, 1) == u"\r")))) {
        return false;
      }
      Consume(text, 1);
      return true;
    }
    if (atom.size() == 2 && atom[0] == u'\\') {
      const char16_t e = atom[1];
      if (e >= u'1' && e <= u'9') {
        return BackReference(text, e - u'0', atom);
      }
      switch (e) {
      case u'A':
        return AtTextStart(text);
      case u'Z':
        return c.empty() || text == kCrLf;
      case u'n':
        if (text.starts_with(kCrLf)) {
          Consume(text, 2);
          return true;
        }
        return false;
      case u'b':
        return WordBoundary(text);
      case u'B':
        return !WordBoundary(text);
      default:
        break;
      }
    }
    const std::u16string literal = atom.size() == 2 && atom[0] == u'\\' ? atom.substr(1)
                                   : atom == u"\\"                      ? std::u16string()
                                                                        : atom;
    if (c == Folded(literal)) {
      Consume(text, 1);
      return true;
    }
    return false;
  }

  bool BackReference(std::u16string& text, int n, const std::u16string& escape) {
    if (n > s_.SubMatchCount) {
      RaiseRegExprError(u"Not so many sub-expressions in this regular expression: " + escape,
                        kErrSyntax, u"MatchAtom");
    }
    if (!s_.SubMatches[n].Closed) {
      return false;
    }
    const std::u16string captured(SubMatchText(s_, n));
    if (Folded(text.substr(0, captured.size())) != Folded(captured)) {
      return false;
    }
    Consume(text, captured.size());
    return true;
  }

  bool WordBoundary(const std::u16string& text) {
    std::u16string copy = text;
    if (MatchSquareBrackets(copy, ExpandEspaces(u"\\w"))) {
      std::u16string before = TextBefore(text, 1);
      return AtTextStart(text) || MatchSquareBrackets(before, ExpandEspaces(u"\\W"));
    }
    std::u16string before = TextBefore(text, 1);
    return MatchSquareBrackets(before, ExpandEspaces(u"\\w"));
  }

  bool MatchSquareBrackets(std::u16string& text, const std::u16string& expression) {
    std::u16string content = expression.substr(1, expression.size() - 2);
    const bool negated = content.starts_with(u'^');
    if (negated) {
      content.erase(0, 1);
    }
    if (text.empty()) {
      return false;
    }
    const std::u16string c1 = Folded(text.substr(0, 1));
    const std::u16string c2 = Folded(text.size() >= 2 ? text.substr(0, 2) : text + u" ");
    size_t i = 0;
    size_t matched = 0;
    while (i < content.size() && matched == 0) {
      const std::u16string x = ReadMember(content, i);
      if (i + 1 < content.size() && content[i] == u'-') {
        ++i;
        const std::u16string y = ReadMember(content, i);
        if (x.size() > 1 || y.size() > 1) {
          RaiseRegExprError(u"Range start or end longer than 1 character: [" +
                                StripMarkers(content) + u"]",
                            kErrCount, u"MatchSquareBrackets");
        }
        if (x > y) {
          RaiseRegExprError(u"Invalid range in regular expression [" + content + u"]", kErrCount,
                            u"MatchSquareBrackets");
        }
        matched = x <= c1 && c1 <= y ? 1 : 0;
      } else if (c1 == x) {
        matched = 1;
      } else if (x == kCrLf && c2 == x) {
        matched = 2;
      }
    }
    if ((matched > 0) == negated) {
      return false;
    }
    Consume(text, negated ? 1 : matched);
    return true;
  }

  std::u16string ReadMember(const std::u16string& content, size_t& i) const {
    std::u16string x;
    if (content[i] == u'\\' && i + 1 < content.size()) {
      const char16_t escaped = content[i + 1];
      x = escaped == u'n' || escaped == u'N' ? kCrLf : std::u16string(1, escaped);
      i += 2;
    } else {
      x = content.substr(i, 1);
      i += 1;
    }
    return Folded(x);
  }

  std::u16string TextBefore(const std::u16string& text, size_t k) const {
    const size_t before = s_.SearchText.size() - text.size();
    return before < k ? std::u16string() : s_.SearchText.substr(before - k, k);
  }

  bool AtTextStart(const std::u16string& text) const { return text == s_.SearchText; }

  MatchState& s_;
  int64_t stepLimit_;
  int64_t steps_ = 0;
};

} // namespace

bool RegExpr(MatchState& state, std::u16string_view text, std::u16string_view pattern,
             int32_t options, int64_t stepLimit) {
  BeginRegExpr(state, text, options);
  const std::u16string internal = ProcessParentheses(ExpandEspaces(pattern), state.SubMatchCount);
  state.MatchFound = Engine(state, stepLimit).Scan(internal);
  return state.MatchFound;
}

} // namespace reference
