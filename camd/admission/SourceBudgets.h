#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <list>
#include <map>

// How often (or how much) each source may ask for something: a budget per
// source address that refills with time up to a burst. At most a fixed number of sources are
// kept; a new one past that pushes out the source heard from longest ago
// (which then starts again with a full budget), never the whole table.
namespace qzr::camd::admission {

class SourceBudgets {
public:
  using Clock = std::chrono::steady_clock;

  SourceBudgets(double burst, double perSecond, size_t maxSources)
      : burst_(burst), perSecond_(perSecond), maxSources_(maxSources) {}

  // Whether source may ask once more now; takes one from its budget when so.
  bool Take(const asio::ip::address& source, Clock::time_point now = Clock::now()) {
    return Spend(source, 1, now);
  }
  // Whether source's budget holds cost now; takes it when so.
  bool Spend(const asio::ip::address& source, double cost, Clock::time_point now = Clock::now());
  // What source's budget holds now, taking nothing.
  double Left(const asio::ip::address& source, Clock::time_point now = Clock::now()) const;

  size_t sources() const { return budgets_.size(); }

private:
  struct Budget {
    double tokens = 0;
    Clock::time_point refilled;
    std::list<asio::ip::address>::iterator age; // its place in heard_
  };

  double Refilled(const Budget& budget, Clock::time_point now) const;

  double burst_;
  double perSecond_;
  size_t maxSources_;
  std::map<asio::ip::address, Budget> budgets_;
  std::list<asio::ip::address> heard_; // most recently heard first
};

} // namespace qzr::camd::admission
