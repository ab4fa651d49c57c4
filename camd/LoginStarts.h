#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "Camera.h"

// The login starts (KE1) a camera has yet to answer, and when each source may
// have its next one answered. Every KE2 the camera answers lets its asker test
// one password, so each counts as a failure of its source until that login
// completes. A source's next start waits kFirstDelay after its last answered
// one, twice as long after each further failure, up to kMaxDelay; a source's
// failures are forgotten when one of its logins completes, or after
// kFailureMemory. Sources whose wait is over take turns, so a source with no
// failures is answered at once however many starts others have queued. At
// most maxSources sources are remembered: a new one pushes out the one that
// failed longest ago.
namespace qzr::camd {

class LoginStarts {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{200};
  static constexpr std::chrono::milliseconds kMaxDelay{2400};
  static constexpr std::chrono::seconds kFailureMemory{60};

  struct Start {
    asio::ip::address source;
    // Answers the start when its turn comes; nothing when its asker is gone
    // (which costs its source nothing).
    std::function<std::optional<Outcome>()> answer;
    std::function<void(Outcome)> send;
    bool droppable = false; // may be given up for another source's (a datagram's)
    Clock::time_point queued{};
  };

  explicit LoginStarts(size_t maxSources) : maxSources_(maxSources) {}

  // Whether a droppable start from source fits in the share of capacity
  // (quota at most per source) of the droppable starts queued; another
  // source's start is given up to make room when that source holds more than
  // its share.
  bool Admit(const asio::ip::address& source, size_t capacity, size_t quota);
  void Push(Start start);

  // Answers (and sends) every start whose turn has come; then when the next
  // queued one may be answered, if any is left.
  std::optional<Clock::time_point> AnswerDue(Clock::time_point now = Clock::now());

  // A login from source completed: its failures are forgotten.
  void Succeeded(const asio::ip::address& source);
  // When source's next start may be answered.
  Clock::time_point ReadyAt(const asio::ip::address& source,
                            Clock::time_point now = Clock::now()) const;

  void Clear() { queue_.clear(); }
  size_t queued() const { return queue_.size(); }
  size_t sources() const { return sources_.size(); }

private:
  struct Failures {
    int count = 0;
    Clock::time_point last{};
    Clock::time_point served{}; // its last start answered, for taking turns
  };

  std::deque<Start>::iterator NextDue(Clock::time_point now);
  void Offered(const asio::ip::address& source, Clock::time_point now);
  Failures& SourceState(const asio::ip::address& source);

  size_t maxSources_;
  std::deque<Start> queue_;
  std::map<asio::ip::address, Failures> sources_;
};

} // namespace qzr::camd
