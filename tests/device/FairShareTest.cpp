// How the camera shares its slots and budgets among sources, without the
// network.
#include <gtest/gtest.h>

#include "FairShare.h"
#include "SourceBudgets.h"

namespace {

using namespace qzr::camd;
using Clock = std::chrono::steady_clock;

asio::ip::address Source(int n) {
  return asio::ip::make_address("127.0.0." + std::to_string(n));
}

// Slots held by sources, oldest first: "1111 2" is four of source 1 and one
// of source 2; a '*' after a slot marks it as one that may not be given up
// (a login whose proof is being judged), a '+' as busy (a login under way).
std::vector<HeldSlot> Held(const std::string& pattern) {
  std::vector<HeldSlot> held;
  const Clock::time_point start = Clock::now();
  for (const char c : pattern) {
    if (c == '*') {
      held.back().evictable = false;
    } else if (c == '+') {
      held.back().busy = true;
    } else if (c != ' ') {
      held.push_back({Source(c - '0'), start + std::chrono::milliseconds(held.size()), true});
    }
  }
  return held;
}

TEST(FairShareTest, NoSourceWithinItsSharePushesOutAnother) {
  const struct {
    const char* name;
    const char* held;
    int newcomer;
    bool admitted;
    std::optional<size_t> evict;
  } cases[] = {
      {"a free slot", "11", 2, true, std::nullopt},
      {"at the quota: its own oldest goes", "1111 2", 1, true, 0},
      {"full: the source above its share gives one up", "1111 2222 3333 4444", 5, true, 0},
      {"full: the largest source gives one up", "11 222 3333 4444 555", 6, true, 5},
      {"at its share while full: its own oldest", "1111 222 333 444 555", 5, true, 13},
      {"its own slots all being judged", "1*1*1*1* 2", 1, false, std::nullopt},
      {"the largest source's slots being judged: the next one's", "1*1*1*1* 2222 3333 4444", 5,
       true, 4},
      {"an idle slot goes before an older busy one", "1+1+11 2222 3333 4444", 5, true, 2},
      {"full of sources within their share", "12345678", 9, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HeldSlot> held = Held(c.held);
    const size_t capacity = std::string_view(c.name).find("full of") == 0 ? 8 : 16;
    const Admission admission = AdmitFairly(held, Source(c.newcomer), capacity, 4);
    EXPECT_EQ(admission.admitted, c.admitted);
    EXPECT_EQ(admission.evict, c.evict);
  }
}

TEST(SourceBudgetsTest, ASourceGetsItsBurstThenItsRateAndTheTableStaysBounded) {
  SourceBudgets budgets(3, 10, 4);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(budgets.Take(Source(1), start));
  }
  EXPECT_FALSE(budgets.Take(Source(1), start));
  EXPECT_TRUE(budgets.Take(Source(1), start + std::chrono::milliseconds(100)));
  EXPECT_FALSE(budgets.Take(Source(1), start + std::chrono::milliseconds(100)));
  // Many new sources push out the ones heard from longest ago, one by one:
  // the busy source, heard from last, keeps its empty budget.
  for (int n = 2; n < 200; ++n) {
    EXPECT_TRUE(budgets.Take(Source(n), start + std::chrono::milliseconds(100)));
    EXPECT_FALSE(budgets.Take(Source(1), start + std::chrono::milliseconds(100)));
    EXPECT_LE(budgets.sources(), 4U);
  }
}

} // namespace
