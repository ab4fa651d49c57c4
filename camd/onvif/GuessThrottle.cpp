#include "GuessThrottle.h"

#include <algorithm>

namespace qzr::camd::onvif {
namespace {

std::chrono::milliseconds FailureDelay(int failures) {
  return std::min(GuessThrottle::kMaxDelay,
                  GuessThrottle::kFirstDelay * (1 << std::clamp(failures - 1, 0, 8)));
}

} // namespace

int GuessThrottle::Current(const Failures& failures, Clock::time_point now) {
  return now - failures.last > kFailureMemory ? 0 : failures.count;
}

GuessThrottle::Clock::time_point GuessThrottle::JudgeAt(const asio::ip::address& source,
                                                        Clock::time_point now) const {
  const auto found = sources_.find(source);
  if (found == sources_.end()) {
    return sources_.size() < maxSources_ ? now : std::max(now, turn_);
  }
  const Failures& failures = found->second;
  if (Current(failures, now) == 0) {
    return now;
  }
  return std::max({now, turn_, failures.last + FailureDelay(failures.count)});
}

GuessThrottle::Clock::duration GuessThrottle::Failed(const asio::ip::address& source,
                                                     Clock::time_point now) {
  camera_.count = Current(camera_, now) + 1;
  camera_.last = now;
  int own = camera_.count;
  if (sources_.size() >= maxSources_ && !sources_.contains(source)) {
    Forget(now);
  }
  if (sources_.size() < maxSources_ || sources_.contains(source)) {
    Failures& failures = sources_[source];
    failures.count = Current(failures, now) + 1;
    failures.last = now;
    own = failures.count;
  }
  const auto delay = FailureDelay(std::max(own, camera_.count));
  turn_ = std::max(turn_, now + delay);
  return delay;
}

void GuessThrottle::Accepted(const asio::ip::address& source) {
  sources_.erase(source);
}

void GuessThrottle::Forget(Clock::time_point now) {
  std::erase_if(sources_, [&](const auto& item) { return Current(item.second, now) == 0; });
}

} // namespace qzr::camd::onvif
