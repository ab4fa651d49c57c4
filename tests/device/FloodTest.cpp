// Floods against the real qzr-camd on loopback, bounded in count and time:
// what an attacker without the password can send, from several sources at
// once, neither keeps the right password out nor makes it fail, by
// connection or by MAC.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DaemonProcess.h"
#include "LoginFlood.h"

namespace {

using Clock = std::chrono::steady_clock;

// Under AddressSanitizer the daemon drains datagrams several times slower, and
// a flood it cannot drain overflows the kernel's socket buffer, dropping the
// user's datagrams before the service sees them. The test checks what the
// service does with a flood it reads; login_flood_bench measures the full rate.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kFloodPerSecond = 2000;
#else
constexpr size_t kFloodPerSecond = 10000;
#endif

TEST(FloodTest, TheRightPasswordLogsInThroughAFloodByConnectionAndByMac) {
  DaemonProcess daemon(TwoCamerasOneByMac());
  const LoginFlood::Options flood =
      FloodOfBothCameras(daemon, 2 * kFloodPerSecond, kFloodPerSecond);
  LoginFlood running(flood);
  // Every slot of the camera is taken before the user comes.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (running.connectionsOpened() < 16 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(running.connectionsOpened(), 16U);
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(RightPasswordLogsIn(daemon, 0)) << "by connection, round " << round;
    EXPECT_TRUE(RightPasswordLogsIn(daemon, 1)) << "by MAC, round " << round;
  }
  running.WaitUntilSent();
  EXPECT_EQ(running.sent(), flood.messages);
}

} // namespace
