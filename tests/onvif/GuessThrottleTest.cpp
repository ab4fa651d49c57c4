// When the ONVIF face judges credentials, without the network.
#include <gtest/gtest.h>

#include "GuessThrottle.h"

namespace {

using qzr::camd::onvif::GuessThrottle;
using Clock = GuessThrottle::Clock;
using std::chrono::milliseconds;

asio::ip::address Source(int n) {
  return asio::ip::make_address("127.0.0." + std::to_string(n));
}

TEST(GuessThrottleTest, ASourceWithoutFailuresIsJudgedAtOnceOthersShareOnePace) {
  GuessThrottle throttle;
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(throttle.Failed(Source(1), t0), milliseconds(200));
  EXPECT_EQ(throttle.Failed(Source(2), t0), milliseconds(400)) << "the camera's failures count";
  EXPECT_EQ(throttle.JudgeAt(Source(3), t0), t0) << "no failures of its own: no wait";
  EXPECT_EQ(throttle.JudgeAt(Source(1), t0), t0 + milliseconds(400)) << "the camera's turn";
  for (int i = 0; i < 6; ++i) {
    throttle.Failed(Source(1), t0);
  }
  EXPECT_EQ(throttle.JudgeAt(Source(1), t0), t0 + milliseconds(2400)) << "the ceiling";
}

TEST(GuessThrottleTest, OnlyAnAcceptedProofOrTimeForgetsFailures) {
  GuessThrottle throttle;
  const Clock::time_point t0 = Clock::now();
  throttle.Failed(Source(1), t0);
  throttle.Failed(Source(1), t0);
  EXPECT_GT(throttle.JudgeAt(Source(1), t0), t0);
  throttle.Accepted(Source(1));
  EXPECT_EQ(throttle.JudgeAt(Source(1), t0 + milliseconds(500)), t0 + milliseconds(500));
  throttle.Failed(Source(2), t0);
  const Clock::time_point later = t0 + GuessThrottle::kFailureMemory + milliseconds(1);
  EXPECT_EQ(throttle.JudgeAt(Source(2), later), later);
}

TEST(GuessThrottleTest, AFullTableGivesANewcomerNoCleanSlate) {
  GuessThrottle throttle(2);
  const Clock::time_point t0 = Clock::now();
  throttle.Failed(Source(1), t0);
  throttle.Failed(Source(2), t0);
  const auto delay = throttle.Failed(Source(3), t0);
  EXPECT_EQ(throttle.sources(), 2U);
  EXPECT_EQ(delay, milliseconds(800));
  EXPECT_EQ(throttle.JudgeAt(Source(4), t0), t0 + milliseconds(800)) << "waits for the turn";
  // Once the remembered failures are old, newcomers have room again.
  const Clock::time_point later = t0 + GuessThrottle::kFailureMemory + milliseconds(1);
  throttle.Failed(Source(4), later);
  EXPECT_EQ(throttle.sources(), 1U);
}

} // namespace
