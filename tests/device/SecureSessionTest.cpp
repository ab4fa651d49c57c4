// The session as the real agent and a real qzr-camd live it: what crosses
// the wire, what a lost answer leaves, and what guessers and floods get.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "DaemonProcess.h"
#include "Relay.h"
#include "device/NetworkDeviceAgent.h"
#include "device/StreamChannel.h"
#include "device/protocol/Login.h"
#include "device/protocol/MacNotation.h"
#include "support/RecordedLogin.h"
#include "support/WaitUntil.h"
#include "text/Utf.h"
#include "wizard/ApplySequence.h"

namespace {

using asio::ip::udp;
using qzr::device::ApplyState;
using qzr::device::CallOutcome;
using qzr::device::DiscoveryTarget;
using qzr::device::NetworkDeviceAgent;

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

// The daemon handles the datagrams of one socket in the order they came, and
// answers a padded login-state request at once: once such a marker, sent
// after everything else, is answered, everything sent before it has been
// handled. A marker lost to a full receive buffer is sent again.
class InOrderAnswers {
public:
  InOrderAnswers(udp::socket& socket, udp::endpoint daemon, qzr::protocol::Mac mac)
      : socket_(socket), daemon_(std::move(daemon)), mac_(mac) {
    socket_.non_blocking(true);
  }

  // Sends a marker and returns the datagrams that came back before its
  // answer; nothing when no marker was answered within a generous deadline.
  // Answers to earlier markers are never counted.
  std::optional<std::vector<std::string>> UpToMarker() {
    using Clock = std::chrono::steady_clock;
    constexpr auto kResend = std::chrono::seconds(1);
    const Clock::time_point end = Clock::now() + kGenerousDeadline;
    Clock::time_point resend = Clock::now() + kResend;
    std::vector<std::string> received;
    std::set<uint32_t> sent{SendMarker()};
    std::array<char, 65536> buffer{};
    while (Clock::now() < end) {
      asio::error_code error;
      const size_t n = socket_.receive(asio::buffer(buffer), 0, error);
      if (error) {
        if (Clock::now() >= resend) {
          sent.insert(SendMarker());
          resend = Clock::now() + kResend;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      std::string bytes(buffer.data(), n);
      const auto answer = qzr::protocol::Decode(bytes);
      if (answer && sent.count(answer->requestId()) > 0) {
        return received;
      }
      if (!answer || markers_.count(answer->requestId()) == 0) {
        received.push_back(std::move(bytes));
      }
    }
    return std::nullopt;
  }

private:
  uint32_t SendMarker() {
    const uint32_t id = nextId_++;
    markers_.insert(id);
    qzr::protocol::Message marker(qzr::protocol::Type::LoginStateRequest, id);
    marker.Add(qzr::protocol::Tag::Mac, std::string(mac_.begin(), mac_.end()));
    socket_.send_to(asio::buffer(qzr::protocol::Encode(
                        qzr::protocol::Padded(marker, qzr::protocol::kClearRequestSize))),
                    daemon_);
    return id;
  }

  udp::socket& socket_;
  udp::endpoint daemon_;
  qzr::protocol::Mac mac_;
  uint32_t nextId_ = 0x70000000;
  std::set<uint32_t> markers_;
};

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
  // The camera took the settings when it answered the restart: until it is
  // back it takes no login at all, then only the new password.
  EXPECT_TRUE(WaitUntil([&] { return LogsIn(daemon_->CameraAddress(1), 1, U(password)); }));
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
  // Until the camera is back no login is answered; then only the new one.
  ASSERT_TRUE(WaitUntil([&] { return agent->Login(u"admin", U(password)) == 3; }));
  ASSERT_TRUE(agent->SetNetwork(U(daemon_->SpareAddress(9)), u"255.0.0.0", u"127.0.0.1"));
  ASSERT_TRUE(agent->Restart(1, 0));
  EXPECT_FALSE(Holds(relay_->Sent(), password));
  ASSERT_TRUE(AwaitCameraAt(daemon_->SpareAddress(9)));
  EXPECT_TRUE(LogsIn(daemon_->SpareAddress(9), 0, U(password)));
}

// A listener that records a whole repair by MAC holds KE1, KE2 and KE3, and
// nothing in them tests a password: with the right password as much as with
// a wrong one, the recorded KE2 opens no envelope and KE3 cannot be
// recomputed.
TEST_F(SecureSessionTest, ARecordedRepairHoldsNothingThatTestsAGuess) {
  Start(1, {"--silent", "0"});
  Relayed(0);
  auto agent = RelayedAgent(0);
  agent->TargetIp(U(daemon_->CameraAddress(0)));
  ASSERT_EQ(agent->Connect(), 0);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  ASSERT_TRUE(agent->SetNetwork(U(daemon_->SpareAddress(9)), u"255.0.0.0", u"127.0.0.1"));
  ASSERT_TRUE(agent->Restart(1, 0));
  recorded_login::ExpectNoGuessCanBeTested(relay_->Datagrams(),
                                           *qzr::protocol::ParseAgentNotation("2.81.90.0.0.0"),
                                           "admin", {"admin", "admim"});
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
    // A restarting camera answers no question until it is back.
    ApplyState confirmed = ApplyState::Unknown;
    EXPECT_TRUE(WaitUntil([&] {
      confirmed = agent->ConfirmLastRestart();
      return confirmed != ApplyState::Unknown;
    }));
    EXPECT_EQ(confirmed, c.confirmed);
  }
}

// A restart is saved before it is answered; when the answer cannot be sent
// (a reset on the path), the camera restarts all the same and says so.
TEST_F(SecureSessionTest, ARestartWhoseAnswerCannotBeSentIsCarriedOut) {
  Start(1);
  Relayed(0);
  auto agent = RelayedAgent(0);
  ASSERT_EQ(agent->Connect(), 1);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  ASSERT_TRUE(agent->SetParam(u"SysIPAddress", U(daemon_->SpareAddress(9))));
  relay_->ResetAfterNextRequest();
  EXPECT_FALSE(agent->Restart(1, 0));
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NoAnswer);
  ASSERT_TRUE(AwaitCameraAt(daemon_->SpareAddress(9)));
  EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::Applied);
  EXPECT_TRUE(LogsIn(daemon_->SpareAddress(9), 0, u"admin"));
}

// Anyone on the segment can answer a datagram: an unsealed answer to a
// sealed request is counted and ignored, and the repair is told as it went.
TEST_F(SecureSessionTest, AForgedClearAnswerDuringARepairIsIgnored) {
  Start(1, {"--silent", "0"});
  Relayed(0);
  auto agent = RelayedAgent(0);
  agent->TargetIp(U(daemon_->CameraAddress(0)));
  ASSERT_EQ(agent->Connect(), 0);
  ASSERT_EQ(agent->Login(u"admin", u"admin"), 3);
  relay_->ForgeClearAnswers();
  EXPECT_TRUE(agent->SetNetwork(U(daemon_->SpareAddress(9)), u"255.0.0.0", u"127.0.0.1"));
  EXPECT_TRUE(agent->Restart(1, 0));
  EXPECT_GE(agent->refusedSealed(), 2U);
  ASSERT_TRUE(AwaitCameraAt(daemon_->SpareAddress(9)));
  EXPECT_TRUE(LogsIn(daemon_->SpareAddress(9), 0, u"admin"));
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

// A connection must start a login within the login deadline; a login
// started in time is not cut when its proof comes after it. The start comes
// half the deadline after the opening and the proof just past the deadline,
// so each message has half the deadline (2 s) of margin on a busy machine.
TEST_F(SecureSessionTest, TheLoginDeadlineEndsAConnectionThatStartsNoLoginButNotALoginUnderWay) {
  using qzr::protocol::kClearRequestSize;
  using qzr::protocol::Padded;
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kDeadline{4000};
  Start(1, {"--login-deadline-ms", std::to_string(kDeadline.count())});
  asio::io_context io;
  const asio::ip::tcp::endpoint camera(asio::ip::make_address(daemon_->CameraAddress(0)), 8481);
  qzr::device::StreamChannel idle(io);
  qzr::device::StreamChannel user(io);
  ASSERT_TRUE(idle.Connect(camera, std::chrono::seconds(2)));
  ASSERT_TRUE(user.Connect(camera, std::chrono::seconds(2)));
  const Clock::time_point opened = Clock::now();
  std::this_thread::sleep_until(opened + kDeadline / 2);
  qzr::protocol::AgentLogin login("admin", *qzr::protocol::ParseAgentNotation("2.81.90.0.0.0"));
  const auto challenge = user.Exchange(Padded(*login.Start(1, "admin"), kClearRequestSize),
                                       std::chrono::seconds(2), 1);
  ASSERT_TRUE(challenge);
  auto proof = login.Prove(*challenge, 2);
  ASSERT_TRUE(std::holds_alternative<qzr::protocol::Message>(proof));
  // Past the deadline from the opening, within the deadline from the start.
  std::this_thread::sleep_until(opened + kDeadline + std::chrono::milliseconds(200));
  const auto result =
      user.Exchange(Padded(std::get<qzr::protocol::Message>(proof), kClearRequestSize),
                    std::chrono::seconds(5), 1);
  ASSERT_TRUE(result) << "the login under way was cut";
  EXPECT_TRUE(std::holds_alternative<qzr::protocol::SealedSession>(login.Finish(*result)));
  EXPECT_TRUE(WaitUntil([&] { return idle.PeerClosed(); }));
}

// Each source waits only for its own failures: while a guesser's next start
// waits out its delay, another source's start is answered at once.
TEST_F(SecureSessionTest, ASourceWithoutFailuresIsAnsweredWhileAGuesserWaits) {
  using qzr::protocol::Message;
  using Clock = std::chrono::steady_clock;
  Start(1);
  asio::io_context io;
  udp::socket guesser(io, udp::endpoint(asio::ip::make_address(daemon_->SpareAddress(1)), 0));
  udp::socket user(io, udp::endpoint(asio::ip::make_address(daemon_->SpareAddress(2)), 0));
  const auto mac = *qzr::protocol::ParseAgentNotation("2.81.90.0.0.0");
  const auto sendStart = [&](udp::socket& socket, uint32_t id) {
    Message start = *qzr::protocol::AgentLogin("admin", mac).Start(id, "guess");
    start.Add(qzr::protocol::Tag::Mac, std::string(mac.begin(), mac.end()));
    socket.send_to(asio::buffer(qzr::protocol::Encode(
                       qzr::protocol::Padded(start, qzr::protocol::kClearRequestSize))),
                   daemon_->Target().route.to);
  };
  const auto answered = [](udp::socket& socket, Clock::time_point deadline) {
    socket.non_blocking(true);
    std::array<char, 8192> buffer{};
    do {
      asio::error_code error;
      const size_t n = socket.receive(asio::buffer(buffer), 0, error);
      if (!error) {
        return qzr::protocol::Decode(std::string_view(buffer.data(), n)).has_value();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (Clock::now() < deadline);
    return false;
  };
  for (uint32_t id = 1; id <= 4; ++id) {
    sendStart(guesser, id);
  }
  // The guesser's answers come at 0, 0.2 and 0.6 s; its fourth waits 0.8 s more.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(answered(guesser, Clock::now() + std::chrono::seconds(5)));
  }
  sendStart(user, 10);
  EXPECT_TRUE(answered(user, Clock::now() + std::chrono::seconds(5)));
  EXPECT_FALSE(answered(guesser, Clock::now())) << "the user waited for the guesser";
  EXPECT_TRUE(answered(guesser, Clock::now() + std::chrono::seconds(5)));
}

// The connection ends after the camera's challenge, before the proof goes
// out (as when the camera closed it at its deadline): the agent opens it
// again and logs in, and the user sees nothing of it.
TEST_F(SecureSessionTest, ALoginWhoseConnectionEndsBeforeItsProofStartsOverUnseen) {
  Start(1);
  Relayed(0);
  auto agent = RelayedAgent(0);
  ASSERT_EQ(agent->Connect(), 1);
  ASSERT_EQ(agent->GetStrParam(u"SysAdminID"), u"admin");
  relay_->CloseAfterNextAnswer();
  EXPECT_EQ(agent->Login(u"admin", u"admin"), 3);
  EXPECT_TRUE(agent->SetParam(u"SysIPAssignment", int16_t{1}));
}

// How many answered starts one source's failure delays allow within the
// time given: answers at 0, 0.2, 0.6, 1.4 and 3 s, then every 2.4 s.
int AnswersAllowedWithin(std::chrono::duration<double> elapsed) {
  const double delays[] = {0.2, 0.4, 0.8, 1.6};
  int answers = 1;
  double next = 0;
  for (size_t failures = 0;; ++failures) {
    next += failures < std::size(delays) ? delays[failures] : 2.4;
    if (next > elapsed.count()) {
      return answers;
    }
    ++answers;
  }
}

TEST_F(SecureSessionTest, ParallelGuessersGetFewAnswersAndTheRightPasswordWorksSoonAfter) {
  Start(1);
  std::atomic<bool> stop{false};
  std::atomic<int> wrongAnswered{0};
  std::vector<std::thread> guessers;
  const auto started = std::chrono::steady_clock::now();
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
  // The guessers go on until the fifth answer, then stop; the guesses under
  // way drain at the pace of the failure delays (each waits at most the
  // agent's 8 s). However slow the machine, no more are answered than the
  // delays allow in the time that passed, give or take the two at its ends.
  EXPECT_TRUE(WaitUntil([&] { return wrongAnswered >= 5; }));
  stop = true;
  for (auto& guesser : guessers) {
    guesser.join();
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_LE(wrongAnswered.load(), AnswersAllowedWithin(elapsed) + 2)
      << "in " << std::chrono::duration<double>(elapsed).count() << " s";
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
  // Padded as the agent's own, so that they reach the camera's logins.
  for (int i = 0; i < 64; ++i) {
    qzr::protocol::AgentLogin login("admin", *mac);
    qzr::protocol::Message start = *login.Start(static_cast<uint32_t>(1000 + i), "admin");
    start.Add(qzr::protocol::Tag::Mac, std::string(reinterpret_cast<const char*>(mac->data()), 6));
    flood.send_to(asio::buffer(qzr::protocol::Encode(
                      qzr::protocol::Padded(start, qzr::protocol::kClearRequestSize))),
                  daemon_->Target().route.to);
  }
  const auto answers = InOrderAnswers(flood, daemon_->Target().route.to, *mac).UpToMarker();
  ASSERT_TRUE(answers) << "the camera did not get through the flood";
  // At least the first start was answered with a challenge: a login began.
  EXPECT_TRUE(std::any_of(answers->begin(), answers->end(), [](const std::string& bytes) {
    const auto answer = qzr::protocol::Decode(bytes);
    return answer && answer->Find(qzr::protocol::Tag::Ke2) != nullptr;
  }));
  EXPECT_TRUE(agent->SetParam(u"SysIPAssignment", int16_t{1}));
}

// Anyone may send a request that needs no login, from any source address: it
// is answered only when padded, and never with more bytes than it has.
TEST_F(SecureSessionTest, AnswersWithoutALoginNeverOutweighTheirRequest) {
  using qzr::protocol::Message;
  using qzr::protocol::Tag;
  using qzr::protocol::Type;
  Start(2);
  asio::io_context io;
  udp::socket socket(io, udp::endpoint(asio::ip::make_address(daemon_->SpareAddress(1)), 0));
  const auto mac = *qzr::protocol::ParseAgentNotation("2.81.90.0.0.1"); // the wireless model
  const auto get = [](const char* name) {
    Message request(Type::GetParam, 0);
    request.Add(Tag::Name, name);
    return request;
  };
  Message strayProof(Type::LoginProof, 0);
  strayProof.Add(Tag::Ke3, std::string(64, 'p')).Add(Tag::Session, std::string(16, 's'));
  Message attemptQuery(Type::AttemptQuery, 0);
  attemptQuery.Add(Tag::Attempt, std::string(16, 'a')).Add(Tag::Nonce, std::string(32, 'n'));
  const struct {
    const char* name;
    Message request;
    bool answered; // when padded
  } cases[] = {
      {"login state", Message(Type::LoginStateRequest, 0), true},
      {"device type", get("DeviceType"), true},
      {"administrator ID", get("SysAdminID"), true},
      {"network name (refused)", get("WlanESSID"), true},
      {"login start", *qzr::protocol::AgentLogin("admin", mac).Start(0, "guess"), true},
      {"stray proof", strayProof, false},
      {"attempt query", attemptQuery, true},
  };
  InOrderAnswers inOrder(socket, daemon_->Target().route.to, mac);
  uint32_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same request bare and then padded: once the marker after them is
    // answered, any answer to either is in.
    std::map<uint32_t, size_t> sent;
    for (const bool padded : {false, true}) {
      Message request(c.request.type(), ++id);
      for (const auto& field : c.request.fields()) {
        request.Add(field.tag, field.value);
      }
      request.Add(Tag::Mac, std::string(reinterpret_cast<const char*>(mac.data()), 6));
      const std::string bytes = qzr::protocol::Encode(
          padded ? qzr::protocol::Padded(request, qzr::protocol::kClearRequestSize) : request);
      socket.send_to(asio::buffer(bytes), daemon_->Target().route.to);
      sent[id] = bytes.size();
    }
    const auto received = inOrder.UpToMarker();
    ASSERT_TRUE(received) << "the camera did not answer the marker";
    std::map<uint32_t, std::optional<Message>> answers;
    for (const std::string& bytes : *received) {
      const auto answer = qzr::protocol::Decode(bytes);
      ASSERT_TRUE(answer);
      ASSERT_TRUE(sent.count(answer->requestId()));
      EXPECT_LE(bytes.size(), sent[answer->requestId()]);
      answers[answer->requestId()] = answer;
    }
    const uint32_t bare = id - 1;
    const uint32_t padded = id;
    EXPECT_FALSE(answers.count(bare)) << "the bare request was answered";
    EXPECT_EQ(answers.count(padded) == 1, c.answered);
    if (std::string_view(c.name) == "network name (refused)" && answers.count(padded)) {
      EXPECT_EQ(answers[padded]->Status(), qzr::protocol::StatusCode::NotLoggedIn);
    }
  }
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
  InOrderAnswers inOrder(socket, daemon_->Target().route.to,
                         *qzr::protocol::ParseAgentNotation("2.81.90.0.0.0"));
  // The datagrams and bytes that came back for everything sent so far.
  const auto drain = [&] {
    const auto answers = inOrder.UpToMarker();
    EXPECT_TRUE(answers) << "the camera did not answer the marker";
    std::pair<size_t, size_t> received{0, 0};
    for (const std::string& answer : answers.value_or(std::vector<std::string>{})) {
      ++received.first;
      received.second += answer.size();
    }
    return received;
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
