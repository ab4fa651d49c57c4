// The session as the real agent and a real qzr-camd live it: what crosses
// the wire, what a lost answer leaves, and what guessers and floods get.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DaemonProcess.h"
#include "Relay.h"
#include "device/NetworkDeviceAgent.h"
#include "device/protocol/Login.h"
#include "device/protocol/MacNotation.h"
#include "text/Utf.h"
#include "wizard/ApplySequence.h"

namespace {

using asio::ip::udp;
using qzr::device::ApplyState;
using qzr::device::CallOutcome;
using qzr::device::DiscoveryTarget;
using qzr::device::NetworkDeviceAgent;

// Longer than the camera's boot delay in these tests (300 ms).
constexpr auto kBootWait = std::chrono::milliseconds(700);

std::u16string U(const std::string& text) {
  return qzr::text::FromUtf8(text);
}

// Whether bytes hold text in UTF-8 or in UTF-16 of either byte order.
bool Holds(const std::string& bytes, const std::string& text) {
  std::string little;
  std::string big;
  for (const char c : text) {
    little += {c, '\0'};
    big += {'\0', c};
  }
  return bytes.find(text) != std::string::npos || bytes.find(little) != std::string::npos ||
         bytes.find(big) != std::string::npos;
}

class SecureSessionTest : public testing::Test {
protected:
  void Start(int cameras, std::vector<std::string> extra = {}) {
    DaemonProcess::Options options;
    options.cameras = cameras;
    options.extraArguments = std::move(extra);
    daemon_ = std::make_unique<DaemonProcess>(std::move(options));
  }

  // The relay stands at a spare address of the daemon's block.
  void Relayed(int camera) {
    const auto address = asio::ip::make_address(daemon_->CameraAddress(camera));
    relay_ =
        std::make_unique<Relay>(daemon_->SpareAddress(0), asio::ip::tcp::endpoint(address, 8481),
                                daemon_->Target().route.to);
  }

  // An agent whose every byte passes the relay: by connection or by MAC.
  std::unique_ptr<NetworkDeviceAgent> RelayedAgent(int camera) {
    DiscoveryTarget target = daemon_->Target();
    target.route.to = relay_->datagramEndpoint();
    auto agent = std::make_unique<NetworkDeviceAgent>(std::vector<DiscoveryTarget>{target});
    agent->TargetIp(U(daemon_->SpareAddress(0)));
    agent->TargetMac(MacOf(camera));
    agent->TargetPort(8481);
    return agent;
  }

  std::unique_ptr<NetworkDeviceAgent> DirectAgent(int camera) {
    auto agent =
        std::make_unique<NetworkDeviceAgent>(std::vector<DiscoveryTarget>{daemon_->Target()});
    agent->TargetIp(U(daemon_->CameraAddress(camera)));
    agent->TargetMac(MacOf(camera));
    agent->TargetPort(8481);
    return agent;
  }

  static std::u16string MacOf(int camera) { return U("2.81.90.0.0." + std::to_string(camera)); }

  // Whether the camera now takes this login at this address.
  bool LogsIn(const std::string& address, int camera, const std::u16string& password) {
    auto agent = DirectAgent(camera);
    agent->TargetIp(U(address));
    return agent->Connect() == 1 && agent->Login(u"admin", password) == 3;
  }

  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<Relay> relay_;
};

TEST_F(SecureSessionTest, TheWizardsWritesCarryNoSecretInClear) {
  Start(2);
  Relayed(1); // the wireless model
  auto agent = RelayedAgent(1);
  ASSERT_EQ(agent->Connect(), 1);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  const std::string password = "N3wPassw";
  const std::string key = "0123456789abcdef0123456789";
  qzr::wizard::ApplyValues values;
  values.account = {false, true, u"admin", u"admin", u"", U(password)};
  values.ip = {U(daemon_->CameraAddress(1)), u"255.0.0.0", u"127.0.0.1"};
  values.wireless =
      qzr::wizard::WirelessValues{0, u"Office", 6, true, qzr::wizard::KeyFormat::Hex, U(key)};
  qzr::device::SelectedCamera selected;
  ASSERT_EQ(qzr::wizard::ApplySettings(*agent, selected, values).state, ApplyState::Applied);
  const std::string sent = relay_->Sent();
  EXPECT_GT(sent.size(), 500U);
  EXPECT_FALSE(Holds(sent, password));
  EXPECT_FALSE(Holds(sent, key));
  std::this_thread::sleep_for(kBootWait);
  EXPECT_TRUE(LogsIn(daemon_->CameraAddress(1), 1, U(password)));
}

TEST_F(SecureSessionTest, TheRepairRoadsWritesCarryNoSecretInClear) {
  Start(1, {"--silent", "0"});
  Relayed(0);
  auto agent = RelayedAgent(0);
  agent->TargetIp(U(daemon_->CameraAddress(0)));
  ASSERT_EQ(agent->Connect(), 0); // silent: by MAC only, through the relay
  const std::string password = "Rep41rPw";
  ASSERT_EQ(agent->LoginState(), 2);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  ASSERT_TRUE(agent->SetParam(u"SysAdminPassword", U(password)));
  ASSERT_TRUE(agent->Restart(1, 0));
  std::this_thread::sleep_for(kBootWait);
  ASSERT_EQ(agent->Login(u"admin", U(password)), 3);
  ASSERT_TRUE(agent->SetNetwork(U(daemon_->SpareAddress(9)), u"255.0.0.0", u"127.0.0.1"));
  ASSERT_TRUE(agent->Restart(1, 0));
  EXPECT_FALSE(Holds(relay_->Sent(), password));
  std::this_thread::sleep_for(kBootWait);
  EXPECT_TRUE(LogsIn(daemon_->SpareAddress(9), 0, U(password)));
}

// A listener that records a whole repair by MAC holds KE1, KE2 and KE3, and
// nothing in them tests a password: with the right password as much as with
// a wrong one, the recorded KE2 opens no envelope and KE3 cannot be
// recomputed.
TEST_F(SecureSessionTest, ARecordedRepairHoldsNothingThatTestsAGuess) {
  namespace opaque = qzr::protocol::opaque;
  using qzr::protocol::Tag;
  Start(1, {"--silent", "0"});
  Relayed(0);
  auto agent = RelayedAgent(0);
  agent->TargetIp(U(daemon_->CameraAddress(0)));
  ASSERT_EQ(agent->Connect(), 0);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  ASSERT_TRUE(agent->SetNetwork(U(daemon_->SpareAddress(9)), u"255.0.0.0", u"127.0.0.1"));
  ASSERT_TRUE(agent->Restart(1, 0));
  std::optional<opaque::KE2> ke2;
  std::optional<opaque::KE3> ke3;
  std::optional<qzr::protocol::auth::Cost> cost;
  for (const std::string& datagram : relay_->Datagrams()) {
    const auto message = qzr::protocol::Decode(datagram);
    ASSERT_TRUE(message);
    if (const auto recorded = qzr::protocol::OpaqueField<opaque::KE2>(*message, Tag::Ke2)) {
      ke2 = recorded;
      cost = qzr::protocol::CostOf(*message);
    }
    if (const auto recorded = qzr::protocol::OpaqueField<opaque::KE3>(*message, Tag::Ke3)) {
      ke3 = recorded;
    }
  }
  ASSERT_TRUE(ke2 && ke3 && cost);
  const auto mac = qzr::protocol::ParseAgentNotation("2.81.90.0.0.0");
  for (const char* candidate : {"admin", "admim"}) {
    SCOPED_TRACE(candidate);
    opaque::ClientState guess;
    ASSERT_TRUE(opaque::GenerateKE1(guess, opaque::ToBytes(candidate)));
    const auto outcome =
        opaque::GenerateKE3(guess, qzr::protocol::auth::LoginContext(*mac, "admin", *cost), {},
                            *ke2, qzr::protocol::auth::KsfOf(*cost));
    ASSERT_TRUE(std::holds_alternative<opaque::ClientError>(outcome));
    EXPECT_EQ(std::get<opaque::ClientError>(outcome), opaque::ClientError::EnvelopeRecoveryError);
  }
}

TEST_F(SecureSessionTest, ALostRestartAnswerIsUnknownUntilTheCameraSaysWhatHappened) {
  Start(1);
  Relayed(0);
  const struct {
    const char* name;
    void (Relay::*lose)();
    ApplyState confirmed;
  } cases[] = {{"answer lost", &Relay::LoseNextAnswer, ApplyState::Applied},
               {"request lost", &Relay::LoseNextRequest, ApplyState::NotApplied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto agent = RelayedAgent(0);
    ASSERT_EQ(agent->Connect(), 1);
    ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
    ASSERT_TRUE(agent->SetParam(u"SysIPAssignment", int16_t{1}));
    ((*relay_).*c.lose)();
    EXPECT_FALSE(agent->Restart(1, 0));
    EXPECT_EQ(agent->LastOutcome(), CallOutcome::NoAnswer);
    EXPECT_NE(agent->LastRefusal().find(u"not known"), std::u16string::npos);
    std::this_thread::sleep_for(kBootWait);
    EXPECT_EQ(agent->ConfirmLastRestart(), c.confirmed);
  }
}

TEST_F(SecureSessionTest, ABrokenConnectionIsAskedAgainBeforeALoginAndEndsTheSessionAfterOne) {
  Start(1);
  Relayed(0);
  auto agent = RelayedAgent(0);
  ASSERT_EQ(agent->Connect(), 1);
  relay_->LoseNextRequest(); // as when the camera closes a connection that waited too long
  EXPECT_EQ(agent->GetStrParam(u"SysAdminID"), u"admin");
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  relay_->LoseNextRequest();
  EXPECT_EQ(agent->GetIntParam(u"WlanChannel"), 0);
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NotLoggedIn);
  EXPECT_FALSE(agent->SetParam(u"SysIPAssignment", int16_t{1})); // nothing unsealed goes out
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NotLoggedIn);
}

TEST_F(SecureSessionTest, ParallelGuessersGetFewAnswersAndTheRightPasswordWorksSoonAfter) {
  Start(1);
  std::atomic<bool> stop{false};
  std::atomic<int> wrongAnswered{0};
  std::vector<std::thread> guessers;
  for (int i = 0; i < 16; ++i) {
    guessers.emplace_back([&, i] {
      auto agent = DirectAgent(0);
      for (int guess = 0; !stop; ++guess) {
        if (agent->Connect() == 1 &&
            agent->Login(u"admin", U("g" + std::to_string(i) + "-" + std::to_string(guess))) == 2) {
          ++wrongAnswered;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(4));
  stop = true;
  for (auto& guesser : guessers) {
    guesser.join();
  }
  // Each answered start is a guess: answers at 0, 0.2, 0.6, 1.4 and 3 s,
  // then 2.4 s apart while the last guesses drain (each waits at most the
  // agent's 8 s): no more than 10 in those 12 s.
  EXPECT_LE(wrongAnswered.load(), 10);
  EXPECT_GE(wrongAnswered.load(), 1);
  EXPECT_TRUE(LogsIn(daemon_->CameraAddress(0), 0, u"admin"));
}

TEST_F(SecureSessionTest, AFloodOfLoginDatagramsDoesNotEndALoggedInRepairSession) {
  Start(1, {"--silent", "0"});
  auto agent = DirectAgent(0);
  ASSERT_EQ(agent->Connect(), 0);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  asio::io_context io;
  udp::socket flood(io, udp::endpoint(udp::v4(), 0));
  const auto mac = qzr::protocol::ParseAgentNotation("2.81.90.0.0.0");
  for (int i = 0; i < 64; ++i) {
    qzr::protocol::AgentLogin login("admin", *mac);
    qzr::protocol::Message start = *login.Start(static_cast<uint32_t>(1000 + i), "admin");
    start.Add(qzr::protocol::Tag::Mac, std::string(reinterpret_cast<const char*>(mac->data()), 6));
    flood.send_to(asio::buffer(qzr::protocol::Encode(start)), daemon_->Target().route.to);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(agent->SetParam(u"SysIPAssignment", int16_t{1}));
}

TEST_F(SecureSessionTest, DiscoveryAnswersNeverOutweighTheirProbe) {
  Start(200);
  asio::io_context io;
  udp::socket socket(io, udp::endpoint(asio::ip::make_address(daemon_->SpareAddress(1)), 0));
  socket.set_option(asio::socket_base::receive_buffer_size(8 << 20));
  socket.non_blocking(true);
  const auto send = [&](size_t padding) {
    qzr::protocol::Message message(qzr::protocol::Type::DiscoverProbe, 42);
    if (padding > 0) {
      message.Add(qzr::protocol::Tag::Padding, std::string(padding, '\0'));
    }
    const std::string bytes = qzr::protocol::Encode(message);
    socket.send_to(asio::buffer(bytes), daemon_->Target().route.to);
    return bytes.size();
  };
  // The datagrams and bytes that came back.
  const auto drain = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::pair<size_t, size_t> received{0, 0};
    std::array<char, 8192> buffer{};
    udp::endpoint from;
    asio::error_code error;
    while (true) {
      const size_t n = socket.receive_from(asio::buffer(buffer), from, 0, error);
      if (error) {
        return received;
      }
      ++received.first;
      received.second += n;
    }
  };
  for (const size_t padding : {0, 100, 600, 1400, 4000}) {
    const size_t asked = send(padding);
    const size_t answered = drain().second;
    SCOPED_TRACE(asked);
    EXPECT_LE(answered, asked);
    EXPECT_EQ(answered > 0, asked >= 512);
  }
  // A source that probes too often is answered less often.
  for (int i = 0; i < 600; ++i) {
    send(600);
  }
  EXPECT_LT(drain().first, 500U);
}

} // namespace
