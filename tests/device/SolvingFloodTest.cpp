// A flood of login starts by MAC that solves every puzzle the camera asks,
// against the real qzr-camd on loopback: paying for its starts earns an
// attacker no more guesses than the camera's one pace for strangers, and
// keeps out no agent that has logged in before.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DaemonProcess.h"
#include "GuessFlood.h"
#include "LoginFlood.h"
#include "support/WaitUntil.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(SolvingFloodTest, SolvedStartsFromManyAddressesGetNoMoreGuessesAnsweredAndKeepNoOneOut) {
  DaemonProcess daemon(TwoCamerasOneByMac());
  ASSERT_TRUE(RightPasswordLogsIn(daemon, 1)) << "the agent's first login, before the flood";
  GuessFlood::Options options;
  options.discovery = daemon.Target().route.to;
  options.mac = {0x02, 0x51, 0x5A, 0, 0, 1};
  options.sources = 64;
  options.perSecond = 200;
  options.solvers = 1;
  const auto start = Clock::now();
  GuessFlood flood(options);
  // The attacker's own solving slows with the machine: wait for its work,
  // not for a time.
  while (flood.solved() < 16 && Clock::now() < start + kGenerousDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (int round = 0; round < 2; ++round) {
    const auto asked = Clock::now();
    EXPECT_TRUE(RightPasswordLogsIn(daemon, 1)) << "round " << round;
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(15)) << "round " << round;
  }
  std::this_thread::sleep_until(start + std::chrono::seconds(6));
  const uint64_t answered = flood.answered();
  const std::chrono::duration<double> ran = Clock::now() - start;
  flood.Stop();
  EXPECT_GE(flood.solved(), 16U) << "the attacker solved too few puzzles to tell";
  EXPECT_LE(static_cast<double>(answered), 2 + 1.8 * ran.count())
      << answered << " guesses answered in " << ran.count() << " s";
}

} // namespace
