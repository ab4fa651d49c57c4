// The ONVIF face of the real qzr-camd on loopback, beside its QZR face.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "DaemonProcess.h"
#include "OnvifClient.h"
#include "device/NetworkDeviceAgent.h"

namespace {

using namespace onvif_test;
using qzr::device::NetworkDeviceAgent;

constexpr uint16_t kHttpPort = 8080;
constexpr uint16_t kHttpsPort = 8443;

std::u16string U(const std::string& text) {
  return {text.begin(), text.end()};
}

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A free UDP port on loopback for the discovery socket.
uint16_t FreePort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

// A client connection from a loopback source address that is kept open
// between requests, as a keep-alive client keeps it.
class KeptConnection {
public:
  KeptConnection(const std::string& source, const std::string& camera) : socket_(io_) {
    socket_.open(asio::ip::tcp::v4());
    socket_.bind({asio::ip::make_address(source), 0});
    socket_.connect({asio::ip::make_address(camera), kHttpPort}, error_);
  }

  // The status of one answer on the connection; 0 when it has been closed.
  int Ask(const std::string& body) {
    std::string request = RequestText(body, "/onvif/device_service");
    request.replace(request.find("Connection: close"), 17, "Connection: keep-alive");
    asio::write(socket_, asio::buffer(request), error_);
    std::string bytes;
    std::array<char, 4096> chunk{};
    size_t end = std::string::npos;
    while (!error_ && (end = bytes.find("\r\n\r\n")) == std::string::npos) {
      bytes.append(chunk.data(), socket_.read_some(asio::buffer(chunk), error_));
    }
    if (error_) {
      return 0;
    }
    const size_t length = std::stoul(bytes.substr(bytes.find("Content-Length: ") + 16));
    while (!error_ && bytes.size() < end + 4 + length) {
      bytes.append(chunk.data(), socket_.read_some(asio::buffer(chunk), error_));
    }
    return error_ ? 0 : std::stoi(bytes.substr(9, 3));
  }

private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::error_code error_;
};

// Loopback source addresses outside every daemon's block, each in a /24 of
// its own.
std::string Source(int n) {
  return "127.250." + std::to_string(n) + ".1";
}

class OnvifFaceTest : public testing::Test {
protected:
  void Start(int cameras, std::vector<std::string> extra = {}) {
    discoveryPort_ = FreePort();
    std::vector<std::string> arguments = {
        "--onvif",
        "--onvif-port",
        std::to_string(kHttpPort),
        "--onvif-https-port",
        std::to_string(kHttpsPort),
        "--onvif-discovery-port",
        std::to_string(discoveryPort_),
        "--onvif-announce",
        "127.0.0.1:" + std::to_string(announcements_.socket().local_endpoint().port())};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    DaemonProcess::Options options;
    options.cameras = cameras;
    options.extraArguments = std::move(arguments);
    daemon_ = std::make_unique<DaemonProcess>(std::move(options));
    agent_ = std::make_unique<NetworkDeviceAgent>(
        std::vector<qzr::device::DiscoveryTarget>{daemon_->Target()});
  }

  void SendProbe(Listener& from, const std::string& text) {
    from.socket().send_to(asio::buffer(text), {asio::ip::address_v4::loopback(), discoveryPort_});
  }

  HttpAnswer Call(int camera, std::string_view body, std::string_view password = "admin",
                  const std::string& address = {}) {
    return Post(address.empty() ? daemon_->CameraAddress(camera) : address, kHttpPort,
                Signed(body, "admin", password));
  }

  // The QZR search lists a camera at address; the index, or -1.
  int QzrIndexOf(const std::string& address) {
    agent_->Search();
    for (int i = 0; i < agent_->DeviceCount(); ++i) {
      agent_->DeviceIndex(i);
      if (agent_->DeviceIp() == U(address)) {
        return i;
      }
    }
    return -1;
  }

  bool QzrLogin(const std::string& address, const std::string& password) {
    if (QzrIndexOf(address) < 0) {
      return false;
    }
    agent_->TargetIp(U(address));
    agent_->TargetMac(agent_->DeviceMac());
    agent_->TargetPort(8481);
    return agent_->Connect() != 0 && agent_->Login(u"admin", U(password)) == 3;
  }

  Listener announcements_;
  uint16_t discoveryPort_ = 0;
  std::unique_ptr<DaemonProcess> daemon_;
  std::unique_ptr<NetworkDeviceAgent> agent_;
};

TEST_F(OnvifFaceTest, EveryCameraAnswersAProbeOnceAndOnlyForItsTypes) {
  Start(3);
  Listener prober;
  SendProbe(prober, ProbeText("urn:uuid:first"));
  const auto matches = prober.Collect(std::chrono::milliseconds(1500));
  ASSERT_EQ(matches.size(), 3u);
  std::set<std::string> endpoints;
  for (const std::string& match : matches) {
    EXPECT_TRUE(Has(match, "<a:RelatesTo>urn:uuid:first</a:RelatesTo>")) << match;
    const size_t at = match.find("urn:uuid:717a7200");
    ASSERT_NE(at, std::string::npos);
    endpoints.insert(match.substr(at, 45));
  }
  EXPECT_EQ(endpoints.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const std::string xaddrs = "http://" + daemon_->CameraAddress(i) +
                               ":8080/onvif/device_service"
                               " https://" +
                               daemon_->CameraAddress(i) + ":8443/onvif/device_service";
    EXPECT_TRUE(std::any_of(matches.begin(), matches.end(), [&](const std::string& match) {
      return Has(match, xaddrs);
    })) << xaddrs;
  }
  // The same MessageID again, and a network browser's probe, get nothing;
  // a new probe is answered.
  SendProbe(prober, ProbeText("urn:uuid:first"));
  SendProbe(prober, ProbeText("urn:uuid:browser", "wsdp:Device"));
  SendProbe(prober, ProbeText("urn:uuid:second", "dp0:NetworkVideoTransmitter"));
  const auto again = prober.Collect(std::chrono::milliseconds(1500));
  EXPECT_EQ(again.size(), 3u);
  for (const std::string& match : again) {
    EXPECT_TRUE(Has(match, "<a:RelatesTo>urn:uuid:second</a:RelatesTo>")) << match;
  }
}

// The smallest probe the cameras answer: a forger's, from the address it
// wants flooded.
std::string SmallProbe(int n) {
  return R"(<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" )"
         R"(xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" )"
         R"(xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery"><s:Header>)"
         R"(<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>)"
         R"(<a:MessageID>)" +
         std::to_string(n) + "</a:MessageID></s:Header><s:Body><d:Probe/></s:Body></s:Envelope>";
}

size_t Bytes(const std::vector<std::string>& datagrams) {
  size_t total = 0;
  for (const std::string& datagram : datagrams) {
    total += datagram.size();
  }
  return total;
}

// Each camera sends one address at most 4096 bytes of answers at once and
// 4096 a second after that, whatever is asked of it; a flooded address
// takes nothing from another's budget.
TEST_F(OnvifFaceTest, AFloodOfProbesGetsBackNoMoreThanItsAddresssBudget) {
  constexpr int kCameras = 4;
  constexpr int kProbes = 400;
  Start(kCameras);
  Listener flooded({asio::ip::make_address(Source(9)), 0});
  const auto start = std::chrono::steady_clock::now();
  size_t sent = 0;
  for (int i = 0; i < kProbes; ++i) {
    const std::string probe = SmallProbe(i);
    SendProbe(flooded, probe);
    sent += probe.size();
  }
  const auto answers = flooded.Collect(std::chrono::milliseconds(1500));
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double budget = kCameras * (4096 + 4096 * elapsed.count());
  // One search's worth at least came back, and no more than the budget.
  EXPECT_GE(answers.size(), static_cast<size_t>(kCameras));
  EXPECT_LE(static_cast<double>(Bytes(answers)), budget) << answers.size() << " answers";
  EXPECT_LT(Bytes(answers), sent / 2);

  // A client elsewhere, probing as onvif-util does, finds every camera.
  Listener client;
  SendProbe(client, ProbeText("urn:uuid:after-the-flood"));
  const auto found = client.Collect(std::chrono::milliseconds(1500));
  std::set<std::string> endpoints;
  for (const std::string& match : found) {
    const size_t at = match.find("urn:uuid:717a7200");
    ASSERT_NE(at, std::string::npos) << match;
    endpoints.insert(match.substr(at, 45));
  }
  EXPECT_EQ(endpoints.size(), static_cast<size_t>(kCameras));
}

// A change made through ONVIF is the camera's own: the QZR face sees it
// after the reboot, and Hello and Bye tell the network.
TEST_F(OnvifFaceTest, OnvifChangesReachTheQzrFaceThroughTheReboot) {
  Start(2);
  const auto hellos =
      announcements_.Collect(std::chrono::milliseconds(500), std::chrono::seconds(10), 2);
  ASSERT_EQ(hellos.size(), 2u);
  EXPECT_TRUE(Has(hellos[0], "discovery/Hello"));

  const std::string moved = daemon_->SpareAddress(0);
  ASSERT_EQ(Call(1, "<tds:SetUser><tds:User><tt:Username>admin</tt:Username><tt:Password>onvif1"
                    "</tt:Password><tt:UserLevel>Administrator</tt:UserLevel></tds:User>"
                    "</tds:SetUser>")
                .status,
            200);
  // The new password works at once, the old one no longer.
  EXPECT_EQ(Call(1, "<tds:GetUsers/>", "admin").status, 400);
  ASSERT_EQ(Call(1,
                 "<tds:SetNetworkInterfaces><tds:InterfaceToken>eth0</tds:InterfaceToken>"
                 "<tds:NetworkInterface><tt:IPv4><tt:DHCP>false</tt:DHCP><tt:Manual><tt:Address>" +
                     moved +
                     "</tt:Address><tt:PrefixLength>8</tt:PrefixLength></tt:Manual></tt:IPv4>"
                     "</tds:NetworkInterface></tds:SetNetworkInterfaces>",
                 "onvif1")
                .status,
            200);
  EXPECT_EQ(QzrIndexOf(moved), -1) << "the address waits for the reboot";
  ASSERT_EQ(Call(1, "<tds:SystemReboot/>", "onvif1").status, 200);

  const auto byeAndHello =
      announcements_.Collect(std::chrono::milliseconds(2000), std::chrono::seconds(10), 2);
  ASSERT_EQ(byeAndHello.size(), 2u);
  EXPECT_TRUE(Has(byeAndHello[0], "discovery/Bye"));
  EXPECT_TRUE(Has(byeAndHello[1], "discovery/Hello"));
  EXPECT_TRUE(Has(byeAndHello[1], "http://" + moved + ":8080/onvif/device_service"));
  EXPECT_TRUE(Has(byeAndHello[1], "<d:MetadataVersion>2</d:MetadataVersion>"));

  EXPECT_TRUE(Eventually([&] { return QzrIndexOf(moved) >= 0; }));
  EXPECT_TRUE(QzrLogin(moved, "onvif1"));
  EXPECT_TRUE(Has(Call(1, "<tds:GetNetworkInterfaces/>", "onvif1", moved).body,
                  "<tt:Address>" + moved + "</tt:Address>"));
  // Camera 0 was not touched.
  EXPECT_EQ(Call(0, "<tds:GetUsers/>").status, 200);
}

TEST_F(OnvifFaceTest, ACameraSaysByeWhenTheServiceStops) {
  Start(1);
  ASSERT_EQ(
      announcements_.Collect(std::chrono::milliseconds(500), std::chrono::seconds(10), 1).size(),
      1u);
  ::kill(daemon_->pid(), SIGTERM);
  const auto bye =
      announcements_.Collect(std::chrono::milliseconds(500), std::chrono::seconds(10), 1);
  ASSERT_EQ(bye.size(), 1u);
  EXPECT_TRUE(Has(bye[0], "discovery/Bye"));
}

// An address written through QZR is what ONVIF reports after the restart; a
// password changed through QZR is never seen by the camera, so the one kept
// for ONVIF is dropped rather than left working.
TEST_F(OnvifFaceTest, QzrChangesReachTheOnvifFace) {
  Start(1);
  const std::string moved = daemon_->SpareAddress(1);
  ASSERT_TRUE(QzrLogin(daemon_->CameraAddress(0), "admin"));
  ASSERT_TRUE(agent_->SetParam(u"SysAdminPassword", u"qzr1"));
  ASSERT_TRUE(agent_->SetNetwork(U(moved), u"255.0.0.0", u"127.0.0.1"));
  ASSERT_TRUE(agent_->Restart(1, 0));
  ASSERT_TRUE(
      Eventually([&] { return Call(0, "<tds:GetHostname/>", "admin", moved).status != 0; }));
  EXPECT_EQ(Call(0, "<tds:GetUsers/>", "admin", moved).status, 400);
  EXPECT_EQ(Call(0, "<tds:GetUsers/>", "qzr1", moved).status, 400);
  EXPECT_TRUE(Has(Post(moved, kHttpPort, SoapEnvelope("<tds:GetCapabilities/>")).body,
                  "http://" + moved + ":8080/onvif/device_service"));
  EXPECT_TRUE(QzrLogin(moved, "qzr1"));
}

// Wrong credentials are answered late, each later than the one before, as
// the QZR login's; the right password still gets in.
TEST_F(OnvifFaceTest, WrongCredentialsAreSlowedButNeverLockTheAccountOut) {
  Start(1);
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Call(0, "<tds:GetUsers/>", "guess" + std::to_string(i)).status, 400);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200 + 400 + 800));
  EXPECT_EQ(Call(0, "<tds:GetUsers/>").status, 200);
}

TEST_F(OnvifFaceTest, OnvifOnlyCamerasHaveNoQzrFace) {
  Start(2, {"--onvif-only"});
  agent_->Search();
  EXPECT_EQ(agent_->DeviceCount(), 0);
  EXPECT_TRUE(Has(Call(1, "<tds:GetDeviceInformation/>").body, "<tds:Model>QZR-5500W</tds:Model>"));
}

TEST_F(OnvifFaceTest, HttpsWithACertificateKeptInTheStateFolder) {
  Start(1);
  const HttpAnswer answer = Post(daemon_->CameraAddress(0), kHttpsPort,
                                 Signed("<tds:GetNetworkDefaultGateway/>", "admin", "admin"), true);
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(Has(answer.body, "<tt:IPv4Address>127.0.0.1</tt:IPv4Address>"));
  struct stat status {};
  ASSERT_EQ(stat((daemon_->stateDir() + "/onvif-tls.pem").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600);
}

// The certificate file is read as the settings files are: a FIFO in its
// place stops the start with a reason rather than hanging it.
TEST_F(OnvifFaceTest, AFifoInPlaceOfTheCertificateStopsTheStart) {
  Start(1);
  daemon_->Kill();
  const std::string pem = daemon_->stateDir() + "/onvif-tls.pem";
  ASSERT_EQ(::unlink(pem.c_str()), 0);
  ASSERT_EQ(::mkfifo(pem.c_str(), 0600), 0);
  EXPECT_ANY_THROW(daemon_->Start());
}

TEST_F(OnvifFaceTest, NothingAClientSendsStopsTheService) {
  Start(1);
  const std::string address = daemon_->CameraAddress(0);
  asio::io_context io;
  const auto raw = [&](const std::string& bytes) {
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address(address), kHttpPort});
    return Exchange(socket, bytes).status;
  };
  EXPECT_EQ(raw("POST /onvif/device_service HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n"), 413);
  EXPECT_EQ(raw(std::string(20000, 'A')), 431);
  EXPECT_EQ(raw("GARBAGE\r\n\r\n"), 400);
  Listener prober;
  SendProbe(prober, std::string(60000, '<'));
  // Still answering.
  EXPECT_EQ(Call(0, "<tds:GetHostname/>").status, 200);
  SendProbe(prober, ProbeText("urn:uuid:after"));
  EXPECT_EQ(prober.Collect(std::chrono::milliseconds(1500)).size(), 1u);
}

// A camera in its factory state has a user once its password is set
// through the QZR face: its ONVIF face then takes no login until it is
// given one there, and never again gives full access, restarts included.
TEST_F(OnvifFaceTest, APasswordSetThroughQzrEndsTheFactoryState) {
  Start(1, {"--onvif-factory-state"});
  const std::string address = daemon_->CameraAddress(0);
  const auto anonymous = [&](const std::string& body) {
    return Post(address, kHttpPort, SoapEnvelope(body)).status;
  };
  ASSERT_EQ(anonymous("<tds:GetUsers/>"), 200) << "no user yet: full access";
  ASSERT_TRUE(QzrLogin(address, "admin"));
  ASSERT_TRUE(agent_->SetParam(u"SysAdminPassword", u"inst1"));
  ASSERT_TRUE(agent_->Restart(1, 0));
  ASSERT_TRUE(Eventually([&] { return anonymous("<tds:GetCapabilities/>") == 200; }));

  const std::string user = "<tds:User><tt:Username>admin</tt:Username><tt:Password>evil1"
                           "</tt:Password><tt:UserLevel>Administrator</tt:UserLevel></tds:User>";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "after the restart" : "after the service started again");
    EXPECT_EQ(anonymous("<tds:SetUser>" + user + "</tds:SetUser>"), 401);
    EXPECT_EQ(anonymous("<tds:CreateUsers>" + user + "</tds:CreateUsers>"), 401);
    EXPECT_EQ(anonymous("<tds:GetDeviceInformation/>"), 401);
    EXPECT_EQ(Call(0, "<tds:GetUsers/>", "inst1").status, 400) << "no password kept for ONVIF";
    daemon_->Kill();
    daemon_->Start();
  }
  EXPECT_TRUE(QzrLogin(address, "inst1"));
}

// Only an accepted proof forgets failures: credentials on an operation that
// needs none (Basic on GetSystemDateAndTime) reset nothing.
TEST_F(OnvifFaceTest, CredentialsThatProveNothingResetNoFailures) {
  Start(1);
  const std::string address = daemon_->CameraAddress(0);
  const std::string basic = "Authorization: Basic YWRtaW46YWRtaW4=\r\n";
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Call(0, "<tds:GetUsers/>", "guess" + std::to_string(i)).status, 400);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address(address), kHttpPort});
    EXPECT_EQ(Exchange(socket, RequestText(SoapEnvelope("<tds:GetSystemDateAndTime/>"),
                                           "/onvif/device_service", basic))
                  .status,
              200);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200 + 400 + 800));
}

// Failures are kept per source: twelve connections guessing from three
// sources keep the right password from a fourth waiting neither for their
// judgements nor past the request deadline.
TEST_F(OnvifFaceTest, GuessesFromElsewhereDoNotQueueTheRightPassword) {
  Start(1);
  const std::string address = daemon_->CameraAddress(0);
  std::atomic<bool> stop{false};
  std::atomic<int> guesses{0};
  std::vector<std::jthread> guessers;
  for (int i = 0; i < 12; ++i) {
    guessers.emplace_back([&, i] {
      for (int n = 0; !stop; ++n) {
        Post(address, kHttpPort, Signed("<tds:GetUsers/>", "admin", "g" + std::to_string(n)), false,
             "/onvif/device_service", Source(i / 4));
        ++guesses;
      }
    });
  }
  // Every source has failed once; their next guesses wait their turns.
  EXPECT_TRUE(Eventually([&] { return guesses >= 3; }));
  for (int i = 0; i < 5; ++i) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Post(address, kHttpPort, Signed("<tds:GetUsers/>", "admin", "admin"), false,
                   "/onvif/device_service", Source(10 + i))
                  .status,
              200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  }
  stop = true;
  daemon_.reset(); // the guessers' connections end with it
}

// Sixteen keep-alive connections from sixteen sources, each asking a cheap
// question every second, shut no one out: the oldest idle one that has
// proven no account makes room, over HTTP and HTTPS alike.
TEST_F(OnvifFaceTest, KeptAliveConnectionsMakeRoomForNewcomers) {
  Start(1);
  const std::string address = daemon_->CameraAddress(0);
  std::vector<std::unique_ptr<KeptConnection>> kept;
  for (int i = 0; i < 16; ++i) {
    kept.push_back(std::make_unique<KeptConnection>(Source(i), address));
    ASSERT_EQ(kept.back()->Ask(SoapEnvelope("<tds:GetSystemDateAndTime/>")), 200);
  }
  int held = 0;
  for (int i = 0; i < 12; ++i) {
    const bool secure = i % 2 == 1;
    EXPECT_EQ(Post(address, secure ? kHttpsPort : kHttpPort,
                   Signed("<tds:GetUsers/>", "admin", "admin"), secure)
                  .status,
              200)
        << i;
    held = 0;
    for (auto& connection : kept) {
      held += connection && connection->Ask(SoapEnvelope("<tds:GetSystemDateAndTime/>")) == 200;
    }
  }
  EXPECT_LT(held, 16) << "some kept connections made room";
}

} // namespace
