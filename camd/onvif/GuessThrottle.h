#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <map>

// When the ONVIF face may judge a request that carries credentials, and how
// long a wrong one's answer is held. Failures are kept per source: a source
// without failures is judged at once, so that guesses from elsewhere never
// queue the right password behind them. A source with failures waits for
// its own delay and for the camera's turn, which every failure moves on, so
// that sources that guess share one slow pace. A failure's answer is held
// 0.2 s, doubling with the failures of its source or of the camera, whichever
// are more, up to 2.4 s; failures are forgotten after a minute, and a
// source's only by an accepted proof. When the table of sources is full, a
// newcomer is treated as a source with failures, never given a clean slate.
namespace qzr::camd::onvif {

class GuessThrottle {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirstDelay{200};
  static constexpr std::chrono::milliseconds kMaxDelay{2400};
  static constexpr std::chrono::seconds kFailureMemory{60};

  explicit GuessThrottle(size_t maxSources = 256) : maxSources_(maxSources) {}

  // When a request with credentials from source may be judged.
  Clock::time_point JudgeAt(const asio::ip::address& source, Clock::time_point now) const;
  // A wrong proof from source: how long its answer is held.
  Clock::duration Failed(const asio::ip::address& source, Clock::time_point now);
  // An accepted proof from source: its failures are forgotten.
  void Accepted(const asio::ip::address& source);

  size_t sources() const { return sources_.size(); }

private:
  struct Failures {
    int count = 0;
    Clock::time_point last{};
  };
  static int Current(const Failures& failures, Clock::time_point now);
  void Forget(Clock::time_point now);

  size_t maxSources_;
  std::map<asio::ip::address, Failures> sources_;
  Failures camera_;
  Clock::time_point turn_{}; // when the next source with failures may be judged
};

} // namespace qzr::camd::onvif
