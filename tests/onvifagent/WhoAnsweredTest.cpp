// The ONVIF agent against forgers and impostors, with the real qzr-camd on
// loopback: a camera is who answered the search, a camera that offers less
// than it did is refused in words that say so, no password crosses in clear
// without consent, and a write is never sent twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "ChallengeFilter.h"
#include "OnvifAgentFixture.h"

namespace {

using namespace onvif_agent_test;
namespace wire = qzr::onvif::wire::discovery;

std::string Text(const std::u16string& text) {
  return {text.begin(), text.end()};
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers every probe it hears, from its own address, with a ProbeMatch for
// target: anyone on the segment can, as discovery is not authenticated.
class Forger {
public:
  Forger(const std::string& address, wire::Target target)
      : socket_(io_, {asio::ip::make_address_v4(address), 0}), target_(std::move(target)) {
    const timeval wait{0, 50'000};
    setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Forger() {
    stopping_ = true;
    thread_.join();
  }

  qzr::protocol::Route route() const { return {socket_.local_endpoint(), 0, {}}; }

private:
  void Serve() {
    std::array<char, 4096> buffer{};
    wire::Sequence sequence;
    while (!stopping_) {
      // A plain receive, so that its time limit wakes the loop to stop.
      sockaddr_in asker{};
      socklen_t length = sizeof asker;
      const ssize_t size = recvfrom(socket_.native_handle(), buffer.data(), buffer.size(), 0,
                                    reinterpret_cast<sockaddr*>(&asker), &length);
      const auto probe =
          size > 0 ? wire::ReadProbe({buffer.data(), static_cast<size_t>(size)}) : std::nullopt;
      if (probe) {
        const std::string answer = wire::ProbeMatchesMessage(target_, probe->messageId, sequence);
        sendto(socket_.native_handle(), answer.data(), answer.size(), 0,
               reinterpret_cast<const sockaddr*>(&asker), length);
      }
    }
  }

  asio::io_context io_;
  asio::ip::udp::socket socket_;
  wire::Target target_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Sends this process's standard error to a file while alive: a daemon
// started meanwhile keeps writing its log there.
class StandardErrorTo {
public:
  explicit StandardErrorTo(const std::string& path) : saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
  }
  ~StandardErrorTo() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  StandardErrorTo(const StandardErrorTo&) = delete;
  StandardErrorTo& operator=(const StandardErrorTo&) = delete;

private:
  int saved_;
};

// A forged answer names the camera's (public) endpoint reference with the
// HTTPS address of another host, from the forger's own address or from the
// camera's. The other host gets no request at all, the camera is reached at
// its own address, and nothing is pinned for the other host.
TEST_F(OnvifAgentTest, AForgedDiscoveryAnswerGetsNoRequestAndPinsNothing) {
  Start({"--onvif"}, true);
  const std::string camera = daemon_->CameraAddress(0);
  const std::string elsewhere = daemon_->SpareAddress(6);
  asio::io_context io;
  asio::ip::tcp::acceptor attacker(io, {asio::ip::make_address_v4(elsewhere), kHttpsPort});
  const auto heard = Search();
  ASSERT_EQ(heard.size(), 1u);
  const std::string endpoint = heard[0].endpointReference;
  const std::string forgedXAddr = "https://" + elsewhere + ":8443/onvif/device_service";

  for (const std::string& from : {daemon_->SpareAddress(7), camera}) {
    SCOPED_TRACE("forged from " + from);
    Forger forger(from, {endpoint, {}, {forgedXAddr}});
    const auto cameras = Search({forger.route()});
    // A forger at an address of its own is listed apart, at that address.
    ASSERT_EQ(cameras.size(), from == camera ? 1u : 2u);
    for (const OnvifCamera& found : cameras) {
      for (const std::string& xaddr : found.xaddrs) {
        EXPECT_NE(xaddr.find("//" + found.address.to_string() + ":"), std::string::npos) << xaddr;
      }
    }
    auto agent = Agent(camera);
    ASSERT_EQ(agent->Connect(), device::kConnected) << Text(agent->LastRefusal());
    EXPECT_FALSE(agent->PasswordsInClear());
    ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted)
        << Text(agent->LastRefusal());
    EXPECT_EQ(agent->GetStrParam(u"SysIPAddress"), U(camera));
  }
  attacker.non_blocking(true);
  asio::ip::tcp::socket visitor(io);
  asio::error_code error;
  attacker.accept(visitor, error);
  EXPECT_EQ(error, asio::error::would_block) << "the other host was asked";
  const std::string pins = FileText(pinsDir_ + "/onvif-pins");
  EXPECT_NE(pins.find("ip:" + camera + " "), std::string::npos) << pins;
  EXPECT_EQ(pins.find(elsewhere), std::string::npos) << pins;
  EXPECT_EQ(pins.find(daemon_->SpareAddress(7)), std::string::npos) << pins;
}

// A camera that offered more than it offers now is refused as one with a
// changed certificate is, whichever name changed with it, in words that say
// what it offered.
TEST_F(OnvifAgentTest, ACameraThatOffersLessThanItDidIsRefusedInWordsThatSaySo) {
  Start({"--onvif", "--onvif-auth", "digest"}, true);
  const std::string camera = daemon_->CameraAddress(0);
  const std::string relay = daemon_->SpareAddress(5);
  ChallengeFilter filter(relay, kHttpPort, camera, {});
  struct Case {
    const char* name;
    bool https; // first seen over HTTPS (at the camera), else through the filter
    std::vector<std::string> strip; // what the filter then strips
    std::u16string_view refusal;
  };
  const Case cases[] = {
      {"HTTPS dropped", true, {}, u"offered HTTPS when it was first seen and now offers only HTTP"},
      {"SHA-256 stripped",
       false,
       {"algorithm=SHA-256"},
       u"offered HTTP Digest with SHA-256 when it was first seen and now offers only MD5"},
      {"every Digest stripped",
       false,
       {"Digest"},
       u"offered HTTP Digest with SHA-256 when it was first seen and now offers no HTTP Digest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(pinsDir_ + "/onvif-pins");
    filter.Strip({});
    const std::string address = c.https ? camera : relay;
    https_ = c.https;
    List(address);
    ASSERT_EQ(Agent(address)->Login(u"admin", u"admin"), device::kLoginAccepted);

    // Renamed, and offering less.
    https_ = false;
    List(address);
    (*directory_)[asio::ip::make_address_v4(address)].endpointReference = "urn:uuid:renamed";
    filter.Strip(c.strip);
    auto later = Agent(address);
    if (later->Connect() == device::kConnected) {
      EXPECT_EQ(later->LoginState(), device::kLoginStateUnknown);
      EXPECT_NE(later->Login(u"admin", u"admin"), device::kLoginAccepted);
    }
    EXPECT_EQ(later->LastOutcome(), CallOutcome::Refused);
    EXPECT_TRUE(Contains(later->LastRefusal(), c.refusal)) << Text(later->LastRefusal());
    EXPECT_TRUE(Contains(later->LastRefusal(), u"Nothing was sent to it"));
    EXPECT_TRUE(Contains(later->LastRefusal(), U("ip:" + address)));
  }

  // Stripped between the look at the camera and the login: the weaker
  // challenge is not answered.
  std::filesystem::remove(pinsDir_ + "/onvif-pins");
  filter.Strip({});
  auto agent = Agent(relay);
  ASSERT_EQ(agent->LoginState(), device::kAdministratorLoginExpected);
  filter.Strip({"algorithm=SHA-256"});
  const size_t sentBefore = filter.Sent().size();
  EXPECT_NE(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"now offers less")) << Text(agent->LastRefusal());
  EXPECT_EQ(filter.Sent().find("Authorization:", sentBefore), std::string::npos);
}

// A camera in factory state over plain HTTP, with every byte on the way
// kept: its first administrator gets the login's password only with the
// user's consent.
TEST_F(OnvifAgentTest, AFirstAdministratorsPasswordCrossesInClearOnlyWithConsent) {
  Start({"--onvif-factory-state"});
  const std::string relay = daemon_->SpareAddress(5);
  ChallengeFilter wire(relay, kHttpPort, daemon_->CameraAddress(0), {});
  List(relay);
  auto agent = Agent(relay);
  ASSERT_EQ(agent->Connect(), device::kConnected);
  ASSERT_EQ(agent->Login(u"admin", u"S1tepass"), device::kLoginAccepted);
  EXPECT_TRUE(agent->FactoryNew());
  EXPECT_TRUE(agent->WritesLoginPassword());
  EXPECT_TRUE(agent->PasswordsInClear());
  EXPECT_TRUE(agent->SetParam(u"SysDefaultGateway", U(daemon_->SpareAddress(1))));
  EXPECT_FALSE(agent->Restart(1, 0));
  EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::NotApplied);
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::Refused);
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"first administrator (it says it has no user yet) "
                                             u"would cross the network in clear"))
      << Text(agent->LastRefusal());
  EXPECT_EQ(wire.Sent().find("S1tepass"), std::string::npos);
  EXPECT_EQ(wire.Sent().find("CreateUsers"), std::string::npos);

  agent->AllowPasswordsInClear(true);
  ASSERT_TRUE(agent->Restart(1, 0)) << Text(agent->LastRefusal());
  EXPECT_NE(wire.Sent().find("S1tepass"), std::string::npos);
}

// An impostor that plays a camera with no user yet, where a camera that
// challenged with Digest was seen: refused before anything is sent.
TEST_F(OnvifAgentTest, AnImpostorWithNoUserYetGetsNoPassword) {
  Start({"--onvif", "--onvif-auth", "digest"});
  DaemonProcess::Options options;
  options.extraArguments = {"--onvif-factory-state", "--onvif-port", std::to_string(kHttpPort),
                            "--onvif-discovery-port", std::to_string(FreeUdpPort())};
  DaemonProcess impostor(std::move(options));
  const std::string relay = daemon_->SpareAddress(5);
  ChallengeFilter wire(relay, kHttpPort, daemon_->CameraAddress(0), {});
  List(relay);
  ASSERT_EQ(Agent(relay)->Login(u"admin", u"admin"), device::kLoginAccepted);

  wire.RelayTo(impostor.CameraAddress(0));
  const size_t sentBefore = wire.Sent().size();
  auto agent = Agent(relay);
  ASSERT_EQ(agent->Connect(), device::kConnected);
  EXPECT_NE(agent->Login(u"admin", u"S1tepass"), device::kLoginAccepted);
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::Refused);
  EXPECT_TRUE(Contains(agent->LastRefusal(), u"now offers no HTTP Digest"))
      << Text(agent->LastRefusal());
  EXPECT_FALSE(agent->FactoryNew());
  EXPECT_FALSE(agent->Restart(1, 0));
  EXPECT_EQ(wire.Sent().find("S1tepass", sentBefore), std::string::npos);
}

// A camera that takes a write and closes the connection unanswered may have
// taken it: the write is not sent again (only reads are), as the camera's
// log of what it received shows.
TEST_F(OnvifAgentTest, AWriteIsNotSentAgainAfterADisconnect) {
  const std::string log = pinsDir_ + "/camd.log";
  {
    const StandardErrorTo logged(log);
    Start({"--onvif", "--onvif-quirks", "drops-writes"});
  }
  auto agent = Connected();
  ASSERT_EQ(agent->Login(u"admin", u"admin"), device::kLoginAccepted);
  EXPECT_TRUE(agent->SetParam(u"SysDefaultGateway", U(daemon_->SpareAddress(1))));
  EXPECT_FALSE(agent->Restart(1, 0));
  EXPECT_EQ(agent->LastOutcome(), CallOutcome::NoAnswer) << Text(agent->LastRefusal());
  EXPECT_EQ(agent->ConfirmLastRestart(), ApplyState::Unknown);
  const std::string received = FileText(log);
  size_t count = 0;
  for (size_t at = received.find("received SetNetworkDefaultGateway"); at != std::string::npos;
       at = received.find("received SetNetworkDefaultGateway", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << received;
}

} // namespace
