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
// failures is answered at once however many starts others have queued.
//
// No number of sources escapes the throttle: the starts of strangers (sources
// that have not logged in lately) share one budget per camera, strangerPace
// a second, so that however many addresses an attacker has, the camera
// answers no more guesses than that. At most maxSources sources are
// remembered; a new one pushes out the one that failed longest ago, and while
// the table is full a newcomer takes over the failures of the one it pushed
// out rather than a clean slate.
namespace qzr::camd::admission {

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
    std::function<void()> givenUp = {}; // told when it is given up for another's
  };

  static constexpr std::chrono::minutes kTrustMemory{10};
  static constexpr size_t kTrustedSources = 64;

  // strangerPace: starts of strangers answered a second (0: no bound), with
  // a burst of strangerBurst.
  explicit LoginStarts(size_t maxSources, double strangerPace = 0, double strangerBurst = 1)
      : maxSources_(maxSources), strangerPace_(strangerPace), strangerBurst_(strangerBurst),
        strangerTokens_(strangerBurst) {}

  // Whether a droppable start from source fits in the share of capacity
  // (quota at most per source) of the droppable starts queued; another
  // source's start is given up to make room when that source holds more than
  // its share, or when source is no stranger and the other is.
  bool Admit(const asio::ip::address& source, size_t capacity, size_t quota);
  void Push(Start start);

  // Answers (and sends) every start whose turn has come; then when the next
  // queued one may be answered, if any is left.
  std::optional<Clock::time_point> AnswerDue(Clock::time_point now = Clock::now());

  // A login from source completed: its failures are forgotten, and it is no
  // stranger for kTrustMemory.
  void Succeeded(const asio::ip::address& source, Clock::time_point now = Clock::now());
  // When source's next start may be answered.
  Clock::time_point ReadyAt(const asio::ip::address& source,
                            Clock::time_point now = Clock::now()) const;

  void Clear() { queue_.clear(); }
  size_t queued() const { return queue_.size(); }
  size_t sources() const { return sources_.size(); }
  bool Stranger(const asio::ip::address& source, Clock::time_point now = Clock::now()) const;

private:
  struct Failures {
    int count = 0;
    Clock::time_point last{};
    Clock::time_point served{}; // its last start answered, for taking turns
  };

  std::deque<Start>::iterator NextDue(Clock::time_point now);
  void GiveUp(std::deque<Start>::iterator start);
  void Offered(const asio::ip::address& source, Clock::time_point now);
  Failures& SourceState(const asio::ip::address& source);
  // When the strangers' budget has a start again, and taking one from it.
  Clock::time_point StrangerTurn(Clock::time_point now) const;
  void TakeStrangerTurn(Clock::time_point now);

  size_t maxSources_;
  double strangerPace_;
  double strangerBurst_;
  double strangerTokens_;
  Clock::time_point strangerRefilled_{};
  std::deque<Start> queue_;
  std::map<asio::ip::address, Failures> sources_;
  Failures overflow_; // what the last source pushed out of a full table had
  std::map<asio::ip::address, Clock::time_point> trusted_; // last logged in
};

} // namespace qzr::camd::admission
