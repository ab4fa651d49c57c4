#include "SourceBudgets.h"

#include <algorithm>

namespace qzr::camd::admission {

bool SourceBudgets::Spend(const asio::ip::address& source, double cost, Clock::time_point now) {
  auto found = budgets_.find(source);
  if (found == budgets_.end()) {
    if (budgets_.size() >= maxSources_) {
      budgets_.erase(heard_.back());
      heard_.pop_back();
    }
    heard_.push_front(source);
    found = budgets_.emplace(source, Budget{burst_, now, heard_.begin()}).first;
  } else {
    Budget& budget = found->second;
    budget.tokens = Refilled(budget, now);
    budget.refilled = now;
    heard_.splice(heard_.begin(), heard_, budget.age);
  }
  Budget& budget = found->second;
  if (budget.tokens < cost) {
    return false;
  }
  budget.tokens -= cost;
  return true;
}

double SourceBudgets::Left(const asio::ip::address& source, Clock::time_point now) const {
  const auto found = budgets_.find(source);
  return found == budgets_.end() ? burst_ : Refilled(found->second, now);
}

double SourceBudgets::Refilled(const Budget& budget, Clock::time_point now) const {
  const std::chrono::duration<double> elapsed = now - budget.refilled;
  return std::min(burst_, budget.tokens + elapsed.count() * perSecond_);
}

} // namespace qzr::camd::admission
