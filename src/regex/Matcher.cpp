/*
 * Compiles the pattern through the Compiler's cache, then runs a new Executor for each call over a
 * saves buffer that is grown, never shrunk, to one record slot per nesting level.
 */
#include "regex/Matcher.h"

namespace modRegEx::detail {

bool Matcher::Scan(MatchState& state, std::u16string_view pattern) {
  compiler_.TrimCache();
  CompiledPattern& compiled = compiler_.Compile(pattern);
  state.SubMatchCount = compiled.subMatchCount;
  if (compiled.error) {
    throw *compiled.error;
  }
  const size_t saveSlots = (kMaxNestingLevel + 1) * static_cast<size_t>(compiled.subMatchCount);
  if (saves_.size() < saveSlots) {
    saves_.resize(saveSlots);
  }
  return Executor(compiler_, state, saves_, stepLimit_).Scan(compiled);
}

} // namespace modRegEx::detail
