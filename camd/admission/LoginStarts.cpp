#include "LoginStarts.h"

#include <algorithm>
#include <vector>

#include "FairShare.h"

namespace qzr::camd::admission {
namespace {

std::chrono::milliseconds FailureDelay(int failures) {
  return std::min(LoginStarts::kMaxDelay,
                  LoginStarts::kFirstDelay * (1 << std::clamp(failures - 1, 0, 8)));
}

} // namespace

bool LoginStarts::Admit(const asio::ip::address& source, size_t capacity, size_t quota) {
  std::vector<HeldSlot> held;
  std::vector<std::deque<Start>::iterator> places;
  for (auto item = queue_.begin(); item != queue_.end(); ++item) {
    if (item->droppable) {
      held.push_back({item->source, item->queued});
      places.push_back(item);
    }
  }
  const Admission admission = AdmitFairly(held, source, capacity, quota);
  if (admission.evict) {
    GiveUp(places[*admission.evict]);
  }
  if (admission.admitted || Stranger(source)) {
    return admission.admitted;
  }
  // A source that logged in lately (an agent back for the next step of its
  // repair) takes the place of a stranger's start, the newest.
  const auto stranger = std::find_if(queue_.rbegin(), queue_.rend(), [this](const Start& start) {
    return start.droppable && Stranger(start.source);
  });
  if (stranger == queue_.rend()) {
    return false;
  }
  GiveUp(std::next(stranger).base());
  return true;
}

void LoginStarts::GiveUp(std::deque<Start>::iterator start) {
  const auto givenUp = std::move(start->givenUp);
  queue_.erase(start);
  if (givenUp) {
    givenUp();
  }
}

void LoginStarts::Push(Start start) {
  start.queued = Clock::now();
  queue_.push_back(std::move(start));
}

std::optional<LoginStarts::Clock::time_point> LoginStarts::AnswerDue(Clock::time_point now) {
  for (auto next = NextDue(now); next != queue_.end(); next = NextDue(now)) {
    Start start = std::move(*next);
    queue_.erase(next);
    std::optional<Outcome> outcome = start.answer();
    if (!outcome) {
      continue;
    }
    SourceState(start.source).served = now;
    if (outcome->login == LoginEnd::Offered) {
      if (Stranger(start.source, now)) {
        TakeStrangerTurn(now);
      }
      Offered(start.source, now);
    }
    start.send(std::move(*outcome));
  }
  if (queue_.empty()) {
    return std::nullopt;
  }
  Clock::time_point soonest = Clock::time_point::max();
  for (const Start& start : queue_) {
    soonest = std::min(soonest, ReadyAt(start.source, now));
  }
  return soonest;
}

// Of the sources whose wait is over, the one answered longest ago (or never):
// its oldest start.
std::deque<LoginStarts::Start>::iterator LoginStarts::NextDue(Clock::time_point now) {
  auto next = queue_.end();
  Clock::time_point nextServed{};
  for (auto item = queue_.begin(); item != queue_.end(); ++item) {
    if (ReadyAt(item->source, now) > now) {
      continue;
    }
    const auto found = sources_.find(item->source);
    const Clock::time_point served =
        found == sources_.end() ? Clock::time_point{} : found->second.served;
    if (next == queue_.end() || served < nextServed) {
      next = item;
      nextServed = served;
    }
  }
  return next;
}

void LoginStarts::Offered(const asio::ip::address& source, Clock::time_point now) {
  Failures& failures = SourceState(source);
  if (now - failures.last > kFailureMemory) {
    failures.count = 0;
  }
  ++failures.count;
  failures.last = now;
}

void LoginStarts::Succeeded(const asio::ip::address& source, Clock::time_point now) {
  const auto found = sources_.find(source);
  if (found != sources_.end()) {
    found->second.count = 0;
  }
  if (trusted_.size() >= kTrustedSources && !trusted_.contains(source)) {
    trusted_.erase(
        std::min_element(trusted_.begin(), trusted_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  trusted_[source] = now;
}

bool LoginStarts::Stranger(const asio::ip::address& source, Clock::time_point now) const {
  const auto found = trusted_.find(source);
  return found == trusted_.end() || now - found->second > kTrustMemory;
}

LoginStarts::Clock::time_point LoginStarts::ReadyAt(const asio::ip::address& source,
                                                    Clock::time_point now) const {
  const auto found = sources_.find(source);
  const Failures* failures = found != sources_.end()          ? &found->second
                             : sources_.size() >= maxSources_ ? &overflow_
                                                              : nullptr;
  Clock::time_point ready{};
  if (failures != nullptr && failures->count > 0 && now - failures->last <= kFailureMemory) {
    ready = failures->last + FailureDelay(failures->count);
  }
  return Stranger(source, now) ? std::max(ready, StrangerTurn(now)) : ready;
}

LoginStarts::Clock::time_point LoginStarts::StrangerTurn(Clock::time_point now) const {
  if (strangerPace_ <= 0) {
    return {};
  }
  const std::chrono::duration<double> elapsed = now - strangerRefilled_;
  const double tokens = std::min(strangerBurst_, strangerTokens_ + elapsed.count() * strangerPace_);
  if (tokens >= 1) {
    return {};
  }
  return now + std::chrono::ceil<Clock::duration>(
                   std::chrono::duration<double>((1 - tokens) / strangerPace_));
}

void LoginStarts::TakeStrangerTurn(Clock::time_point now) {
  if (strangerPace_ <= 0) {
    return;
  }
  const std::chrono::duration<double> elapsed = now - strangerRefilled_;
  strangerTokens_ = std::min(strangerBurst_, strangerTokens_ + elapsed.count() * strangerPace_) - 1;
  strangerRefilled_ = now;
}

LoginStarts::Failures& LoginStarts::SourceState(const asio::ip::address& source) {
  const auto found = sources_.find(source);
  if (found != sources_.end()) {
    return found->second;
  }
  Failures inherited;
  if (sources_.size() >= maxSources_) {
    const auto oldest =
        std::min_element(sources_.begin(), sources_.end(), [](const auto& a, const auto& b) {
          return std::max(a.second.last, a.second.served) <
                 std::max(b.second.last, b.second.served);
        });
    overflow_ = inherited = oldest->second;
    sources_.erase(oldest);
  }
  return sources_[source] = inherited;
}

} // namespace qzr::camd::admission
