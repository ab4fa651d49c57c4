// Floods against the real qzr-camd on loopback, bounded in count and time:
// what an attacker without the password can send, from several sources at
// once, neither keeps the right password out nor makes it fail, by
// connection or by MAC.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "DaemonProcess.h"
#include "GuessFlood.h"
#include "LoginFlood.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Login.h"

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

// Login starts from 300 rotating addresses, by MAC and by connection, get
// no more guesses answered than the strangers' pace of the camera, and once
// the camera asks them puzzles the right password logs in among them.
TEST(FloodTest, ManySourceAddressesGetNoMoreGuessesAnsweredAndKeepNoOneOut) {
  DaemonProcess daemon(TwoCamerasOneByMac());
  for (const bool byConnection : {false, true}) {
    SCOPED_TRACE(byConnection ? "by connection" : "by MAC");
    GuessFlood::Options options;
    options.discovery = daemon.Target().route.to;
    options.mac = {0x02, 0x51, 0x5A, 0, 0, static_cast<uint8_t>(byConnection ? 0 : 1)};
    // Many sources, at a pace a sanitizer build of the camera keeps up with
    // on a busy machine: a flood beyond what it can read fills its socket's
    // buffer, and the kernel drops the agent's datagrams with the flood's.
    options.perSecond = 400;
    if (byConnection) {
      options.camera = asio::ip::tcp::endpoint(asio::ip::make_address(daemon.CameraAddress(0)),
                                               qzr::protocol::kConfigPort);
    }
    GuessFlood flood(options);
    const auto start = Clock::now();
    while (flood.puzzled() == 0 && Clock::now() < start + std::chrono::seconds(4)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(flood.puzzled(), 0U) << "the camera never asked a puzzle";
    EXPECT_TRUE(RightPasswordLogsIn(daemon, byConnection ? 0 : 1));
    std::this_thread::sleep_until(start + std::chrono::seconds(4));
    flood.Stop();
    const std::chrono::duration<double> ran = Clock::now() - start;
    EXPECT_GT(flood.sent(), 300U);
    EXPECT_LE(static_cast<double>(flood.answered()), 2 + 1.8 * ran.count());
  }
}

// Unfinished login starts by MAC from 32 and from 100 addresses hold none
// of the camera's 32 slots for logins by datagram: once the camera is busy
// it answers each with a puzzle, keeping nothing for it, and the right
// password by MAC (which solves its puzzle) logs in every time.
TEST(FloodTest, UnfinishedStartsFromManyAddressesHoldNoSlotOfTheLoginsByMac) {
  DaemonProcess daemon(TwoCamerasOneByMac());
  for (const size_t sources : {32, 100}) {
    SCOPED_TRACE(std::to_string(sources) + " addresses");
    GuessFlood::Options options;
    options.discovery = daemon.Target().route.to;
    options.mac = {0x02, 0x51, 0x5A, 0, 0, 1};
    options.sources = sources;
    options.perSecond = 400;
    GuessFlood flood(options);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (flood.puzzled() < sources && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(flood.puzzled(), sources) << "the camera never asked a puzzle";
    for (int round = 0; round < 3; ++round) {
      EXPECT_TRUE(RightPasswordLogsIn(daemon, 1)) << "round " << round;
    }
    flood.Stop();
    // Only the starts before the camera got busy were answered with a
    // challenge (and those at the strangers' pace).
    EXPECT_LT(flood.answered(), 32U);
  }
}

// 64 idle connections from 64 addresses keep no one out: the oldest one
// that has not started a login makes room.
TEST(FloodTest, IdleConnectionsFromManyAddressesKeepNoOneOut) {
  DaemonProcess daemon(TwoCamerasOneByMac());
  LoginFlood::Options idle;
  idle.discovery = daemon.Target().route.to;
  idle.idleTarget = asio::ip::tcp::endpoint(asio::ip::make_address(daemon.CameraAddress(0)),
                                            qzr::protocol::kConfigPort);
  for (size_t n = 0; n < 64; ++n) {
    idle.idleSources.push_back(RotatingSource(n));
  }
  idle.idlePerSource = 1;
  LoginFlood running(idle);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (running.connectionsOpened() < 64 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(running.connectionsOpened(), 64U);
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(RightPasswordLogsIn(daemon, 0)) << "round " << round;
  }
}

// Someone who sees a login's challenge by MAC (a broadcast on a segment) and
// sends a proof with its token from the agent's address does not end that
// login: without the secret whose handle the start named, the proof is
// dropped, and the agent's own proof still logs in.
TEST(FloodTest, AProofForgedWithTheChallengesTokenDoesNotEndALoginByMac) {
  using namespace qzr::protocol;
  DaemonProcess daemon(TwoCamerasOneByMac());
  const Mac mac{0x02, 0x51, 0x5A, 0, 0, 1};
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::make_address(daemon.SpareAddress(1)), 0});
  socket.non_blocking(true);
  const auto send = [&](Message message) {
    message.Add(Tag::Mac, FieldBytes(mac));
    socket.send_to(asio::buffer(Encode(Padded(std::move(message), kClearRequestSize))),
                   daemon.Target().route.to);
  };
  const auto answer = [&](Type type) -> std::optional<Message> {
    std::array<char, 4096> buffer{};
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
      asio::error_code error;
      const size_t size = socket.receive(asio::buffer(buffer), 0, error);
      if (error) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      auto message = Decode(std::string_view(buffer.data(), size));
      if (message && message->type() == type) {
        return message;
      }
    }
    return std::nullopt;
  };
  AgentLogin login("admin", mac);
  std::array<uint8_t, 16> secret{};
  auth::RandomBytes(secret.data(), secret.size());
  Message start = *login.Start(1, "admin");
  start.Add(Tag::ProofHandle, FieldBytes(auth::Handle(secret.data(), secret.size())));
  send(start);
  const auto challenge = answer(Type::LoginChallenge);
  ASSERT_TRUE(challenge);
  const std::string* token = challenge->Find(Tag::Session);
  ASSERT_NE(token, nullptr);
  for (const bool withSecret : {false, true}) {
    Message forged(Type::LoginProof, 2);
    forged.Add(Tag::Ke3, std::string(64, '\x01')).Add(Tag::Session, *token);
    if (withSecret) {
      forged.Add(Tag::ProofSecret, std::string(16, '\x02'));
    }
    send(forged);
  }
  auto proof = std::get<Message>(login.Prove(*challenge, 3));
  proof.Add(Tag::Session, *token).Add(Tag::ProofSecret, FieldBytes(secret));
  send(proof);
  const auto result = answer(Type::LoginResult);
  ASSERT_TRUE(result);
  EXPECT_TRUE(std::holds_alternative<SealedSession>(login.Finish(*result)));
}

} // namespace
