// How the camera shares its slots, budgets and login starts among sources,
// without the network.
#include <gtest/gtest.h>

#include <algorithm>

#include "admission/FairShare.h"
#include "admission/LoginStarts.h"
#include "admission/SourceBudgets.h"

namespace {

using namespace qzr::camd::admission;
using qzr::camd::LoginEnd;
using qzr::camd::Outcome;
using Clock = std::chrono::steady_clock;

asio::ip::address Source(int n) {
  return asio::ip::make_address("127.0.0." + std::to_string(n));
}

// Slots held by sources, oldest first: "1111 2" is four of source 1 and one
// of source 2; a '*' after a slot marks it as one that may not be given up
// (a logged-in connection), a '+' as busy (a login under way).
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
      {"its own slots all logged in", "1*1*1*1* 2", 1, false, std::nullopt},
      {"the largest source's slots logged in: the next one's", "1*1*1*1* 2222 3333 4444", 5, true,
       4},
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

// A connection finds room where every source is within its share: the
// oldest idle one goes (not one logged in or with a login under way).
TEST(FairShareTest, ConnectionsFromManySourcesMakeRoomFromTheOldestIdle) {
  const struct {
    const char* name;
    const char* held;
    int newcomer;
    bool admitted;
    std::optional<size_t> evict;
    size_t networkQuota = 8;
  } cases[] = {
      {"full of sources within their share", "12345678", 9, true, 0},
      {"the oldest idle, not logged in or busy", "1*2+345678", 9, true, 2},
      {"none idle", "1*2+3*4+5*6+7*8+", 9, false, std::nullopt},
      {"the newcomer at its quota keeps to its own", "99991234", 9, true, 0},
      {"its network at its quota: its oldest idle one", "1*2+34", 5, true, 2, 4},
      {"its network at its quota, none idle", "1*2+3*4+", 5, false, std::nullopt, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Admission admission =
        AdmitConnection(Held(c.held), Source(c.newcomer), 8, 4, c.networkQuota);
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

using std::chrono::milliseconds;

// Queues a start from source n whose answer has the given effect; answered
// records the source of each start answered, in order.
void Push(LoginStarts& starts, int n, std::vector<int>& answered,
          LoginEnd effect = LoginEnd::Offered, bool askerGone = false) {
  starts.Push({Source(n),
               [effect, askerGone]() -> std::optional<Outcome> {
                 if (askerGone) {
                   return std::nullopt;
                 }
                 Outcome outcome;
                 outcome.login = effect;
                 return outcome;
               },
               [&answered, n](Outcome) { answered.push_back(n); }});
}

TEST(LoginStartsTest, EachSourceWaitsForItsOwnFailuresOnly) {
  LoginStarts starts(16);
  std::vector<int> answered;
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 6; ++i) {
    Push(starts, 1, answered);
  }
  // Answered at once, then 0.2 s later, then 0.4 s after that, ... up to 2.4 s.
  EXPECT_EQ(starts.AnswerDue(t0), t0 + milliseconds(200));
  EXPECT_EQ(answered, std::vector<int>{1});
  Push(starts, 2, answered);
  EXPECT_EQ(starts.AnswerDue(t0 + milliseconds(1)), t0 + milliseconds(200));
  EXPECT_EQ(answered, (std::vector<int>{1, 2})) << "a source without failures waits for none";
  Clock::time_point now = t0 + milliseconds(200);
  for (const int wait : {400, 800, 1600, 2400}) {
    EXPECT_EQ(starts.AnswerDue(now), now + milliseconds(wait));
    now += milliseconds(wait);
  }
  EXPECT_EQ(starts.AnswerDue(now), std::nullopt);
  EXPECT_EQ(answered.size(), 7U);
}

TEST(LoginStartsTest, ACompletedLoginClearsOnlyItsSourcesFailures) {
  LoginStarts starts(16);
  std::vector<int> answered;
  const Clock::time_point t0 = Clock::now();
  Push(starts, 1, answered);
  Push(starts, 2, answered);
  starts.AnswerDue(t0);
  starts.Succeeded(Source(1));
  EXPECT_EQ(starts.ReadyAt(Source(1), t0), Clock::time_point{});
  EXPECT_EQ(starts.ReadyAt(Source(2), t0), t0 + milliseconds(200));
  // Failures are forgotten after a minute too.
  EXPECT_EQ(starts.ReadyAt(Source(2), t0 + std::chrono::seconds(61)), Clock::time_point{});
}

TEST(LoginStartsTest, SourcesTakeTurnsAndAStartWhoseAskerIsGoneCostsNothing) {
  LoginStarts starts(16);
  std::vector<int> answered;
  Push(starts, 1, answered, LoginEnd::None);
  Push(starts, 1, answered, LoginEnd::None);
  Push(starts, 1, answered, LoginEnd::None);
  Push(starts, 2, answered, LoginEnd::None);
  Push(starts, 3, answered, LoginEnd::Offered, true);
  Push(starts, 3, answered);
  EXPECT_EQ(starts.AnswerDue(), std::nullopt);
  EXPECT_EQ(answered, (std::vector<int>{1, 2, 3, 1, 1}));
}

TEST(LoginStartsTest, RemembersABoundedNumberOfSources) {
  LoginStarts starts(2);
  std::vector<int> answered;
  const Clock::time_point t0 = Clock::now();
  for (int n = 1; n <= 3; ++n) {
    Push(starts, n, answered);
    starts.AnswerDue(t0 + milliseconds(n));
  }
  EXPECT_EQ(starts.sources(), 2U);
  // The oldest is forgotten, but a full table gives no clean slate: the
  // newcomer took over its failures, and another newcomer would too.
  EXPECT_EQ(starts.ReadyAt(Source(3), t0), t0 + milliseconds(3 + 400));
  EXPECT_EQ(starts.ReadyAt(Source(1), t0), t0 + milliseconds(1 + 200));
}

TEST(LoginStartsTest, StrangersShareOnePaceHoweverManyTheyAre) {
  LoginStarts starts(256, 2, 1);
  std::vector<int> answered;
  const Clock::time_point t0 = Clock::now();
  for (int n = 1; n <= 20; ++n) {
    Push(starts, n, answered);
  }
  Clock::time_point now = t0;
  for (int i = 0; i < 100 && now < t0 + std::chrono::seconds(5); ++i) {
    const auto next = starts.AnswerDue(now);
    ASSERT_TRUE(next.has_value());
    now = *next;
  }
  EXPECT_EQ(answered.size(), 10U) << "two a second from twenty sources";
  // A source that logged in lately is no stranger: it waits for none.
  starts.Succeeded(Source(99), now);
  EXPECT_FALSE(starts.Stranger(Source(99), now));
  Push(starts, 99, answered);
  Push(starts, 99, answered, LoginEnd::None);
  starts.AnswerDue(now);
  EXPECT_EQ(std::count(answered.begin(), answered.end(), 99), 1);
  EXPECT_EQ(answered.size(), 12U);
}

TEST(LoginStartsTest, DroppableStartsAreSharedFairlyAmongSources) {
  LoginStarts starts(16);
  int givenUp = 0; // each start given up for another's is told so
  const auto offer = [&](int n) {
    if (!starts.Admit(Source(n), 4, 2)) {
      return false;
    }
    starts.Push({Source(n),
                 [] { return std::optional<Outcome>(); },
                 [](Outcome) {},
                 true,
                 {},
                 [&givenUp] { ++givenUp; }});
    return true;
  };
  // Source 1 keeps its newest two; source 2 gets its share from source 1's.
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(offer(1));
  }
  EXPECT_EQ(starts.queued(), 2U);
  EXPECT_TRUE(offer(2));
  EXPECT_TRUE(offer(2));
  EXPECT_TRUE(offer(3));
  EXPECT_EQ(starts.queued(), 4U);
  // Four sources at their shares: a fifth gets no place, but an agent that
  // logged in lately takes a stranger's.
  EXPECT_TRUE(offer(4));
  EXPECT_FALSE(offer(5));
  starts.Succeeded(Source(6));
  EXPECT_TRUE(offer(6));
  EXPECT_EQ(starts.queued(), 4U);
  EXPECT_EQ(givenUp, 6);
}

} // namespace
