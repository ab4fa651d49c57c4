#include <gtest/gtest.h>

#include <optional>

#include "DeviceService.h"
#include "OnvifRequests.h"
#include "device/protocol/Auth.h"

namespace {

using namespace qzr::camd;
using namespace qzr::camd::onvif;
using namespace onvif_test;

// The QZR face's credential for a password, at the least cost the agent takes.
qzr::protocol::auth::Credential Registered(std::string_view password) {
  static const auto first = [] {
    qzr::protocol::auth::Initialise();
    return 0;
  }();
  (void)first;
  return *qzr::protocol::auth::RegisterLocally(password, qzr::protocol::auth::kMinimumCost);
}

// The camera's settings in memory; restarts are recorded.
class FakeCamera : public CameraDoor {
public:
  FakeCamera() {
    settings.mac = {0x02, 0x51, 0x5A, 0, 0, 7};
    settings.address = "10.0.0.20";
    settings.mask = "255.255.255.0";
    settings.gateway = "10.0.0.1";
    settings.adminId = "admin";
    settings.admin = Registered("admin");
    settings.onvifPassword = "admin";
  }
  const CameraSettings& Settings() const override { return settings; }
  bool Save(const CameraSettings& next) override {
    saved = next;
    return saveWorks;
  }
  void Adopt(const CameraSettings& next) override { settings = next; }
  void Restart(const CameraSettings& next) override { restartedWith = next; }

  CameraSettings settings;
  std::optional<CameraSettings> saved;
  std::optional<CameraSettings> restartedWith;
  bool saveWorks = true;
};

std::string TokenNow(std::string_view user, std::string_view password, std::string_view nonce,
                     std::chrono::seconds skew = std::chrono::seconds(0)) {
  return UsernameToken(user, password, nonce, Created(SystemClock::now() + skew));
}

class DeviceServiceTest : public ::testing::Test {
protected:
  void Make(ServiceOptions options = {}) { service_.emplace(camera_, options); }
  // Signs with a fresh UsernameToken as admin/password.
  Reply Call(std::string_view body, std::string_view password = "admin") {
    static int counter = 0;
    const std::string nonce = "nonce-" + std::to_string(++counter);
    return service_->Handle(Post(SoapEnvelope(body, TokenNow("admin", password, nonce))),
                            Transport::Http);
  }
  Reply Anonymous(std::string_view body) {
    return service_->Handle(Post(SoapEnvelope(body)), Transport::Http);
  }

  FakeCamera camera_;
  std::optional<DeviceService> service_;
};

bool Has(const Reply& reply, std::string_view text) {
  return reply.response.body.find(text) != std::string::npos;
}

TEST_F(DeviceServiceTest, EveryOperationAnswersWithItsResponse) {
  Make();
  struct Case {
    std::string body;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"<tds:GetSystemDateAndTime/>", "<tt:UTCDateTime>"},
      {"<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>",
       "<tt:XAddr>http://10.0.0.20/onvif/device_service</tt:XAddr>"},
      {"<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>",
       "<tds:Namespace>http://www.onvif.org/ver10/media/wsdl</tds:Namespace>"},
      {"<tds:GetDeviceInformation/>", "<tds:SerialNumber>02515A000007</tds:SerialNumber>"},
      {"<tds:GetNetworkInterfaces/>", "<tt:PrefixLength>24</tt:PrefixLength>"},
      {"<tds:GetNetworkDefaultGateway/>", "<tt:IPv4Address>10.0.0.1</tt:IPv4Address>"},
      {"<tds:GetHostname/>", "<tt:Name>qzr-02515A000007</tt:Name>"},
      {"<tds:GetDNS/>", "<tt:FromDHCP>false</tt:FromDHCP>"},
      {"<tds:GetUsers/>", "<tt:Username>admin</tt:Username><tt:UserLevel>Administrator"},
      {"<trt:GetProfiles/>", "<trt:Profiles token=\"profile_1\""},
      {"<trt:GetProfile><trt:ProfileToken>profile_1</trt:ProfileToken></trt:GetProfile>",
       "<trt:Profile token=\"profile_1\""},
      {"<trt:GetStreamUri><trt:ProfileToken>profile_1</trt:ProfileToken></trt:GetStreamUri>",
       "<tt:Uri>rtsp://10.0.0.20:554/stream1</tt:Uri>"},
      {"<trt:GetVideoSources/>", "<trt:VideoSources token=\"video_source_1\""},
  };
  for (const Case& item : cases) {
    const Reply reply = Call(item.body);
    EXPECT_EQ(reply.response.status, 200) << item.body << "\n" << reply.response.body;
    EXPECT_TRUE(Has(reply, item.expected)) << item.body << "\n" << reply.response.body;
  }
}

// The DeviceIO service is advertised both ways, and a device operation
// posted to its address (npm onvif's systemReboot) is answered there.
TEST_F(DeviceServiceTest, AdvertisesDeviceIoAndAnswersDeviceOperationsThere) {
  Make();
  const std::string deviceIo = "http://10.0.0.20/onvif/deviceio_service";
  EXPECT_TRUE(Has(Anonymous("<tds:GetCapabilities/>"),
                  "<tt:Extension><tt:DeviceIO><tt:XAddr>" + deviceIo + "</tt:XAddr>"));
  EXPECT_TRUE(Has(Anonymous("<tds:GetServices/>"),
                  "<tds:Namespace>http://www.onvif.org/ver10/deviceIO/wsdl</tds:Namespace>"
                  "<tds:XAddr>" +
                      deviceIo + "</tds:XAddr>"));
  Reply reboot = service_->Handle(
      Post(SoapEnvelope("<tds:SystemReboot/>", TokenNow("admin", "admin", "deviceio")),
           "/onvif/deviceio_service"),
      Transport::Http);
  EXPECT_EQ(reboot.response.status, 200) << reboot.response.body;
  ASSERT_TRUE(reboot.after);
  reboot.after();
  EXPECT_TRUE(camera_.restartedWith);
}

TEST_F(DeviceServiceTest, OnlyThePreAuthOperationsAnswerWithoutCredentials) {
  Make();
  for (const char* open :
       {"<tds:GetSystemDateAndTime/>", "<tds:GetCapabilities/>", "<tds:GetServices/>"}) {
    EXPECT_EQ(Anonymous(open).response.status, 200) << open;
  }
  for (const char* closed : {"<tds:GetDeviceInformation/>", "<tds:GetUsers/>",
                             "<tds:SystemReboot/>", "<trt:GetProfiles/>"}) {
    const Reply reply = Anonymous(closed);
    EXPECT_EQ(reply.response.status, 401) << closed;
    EXPECT_FALSE(reply.guessFailed) << "no credentials is no guess";
  }
  EXPECT_FALSE(camera_.restartedWith);
}

// Right and wrong credentials under each choice of schemes.
TEST_F(DeviceServiceTest, CredentialsUnderEachScheme) {
  struct Case {
    const char* name;
    Schemes schemes;
    bool token; // a UsernameToken, else Digest
    bool right;
    int status;
    bool guess;
  };
  const Case cases[] = {
      {"token, both", Schemes::Both, true, true, 200, false},
      {"wrong token, both", Schemes::Both, true, false, 400, true},
      {"digest, both", Schemes::Both, false, true, 200, false},
      {"wrong digest, both", Schemes::Both, false, false, 401, true},
      {"token, token only", Schemes::UsernameTokenOnly, true, true, 200, false},
      {"wrong token, token only", Schemes::UsernameTokenOnly, true, false, 400, true},
      {"digest, token only", Schemes::UsernameTokenOnly, false, true, 400, false},
      {"digest, digest only", Schemes::DigestOnly, false, true, 200, false},
      {"wrong digest, digest only", Schemes::DigestOnly, false, false, 401, true},
      {"token, digest only", Schemes::DigestOnly, true, true, 401, false},
  };
  for (const Case& item : cases) {
    ServiceOptions options;
    options.schemes = item.schemes;
    Make(options);
    const std::string password = item.right ? "admin" : "wrong";
    const std::string body = SoapEnvelope("<tds:GetDeviceInformation/>");
    Reply reply;
    if (item.token) {
      reply = Call("<tds:GetDeviceInformation/>", password);
    } else {
      // Answer the camera's own challenge, or a made-up one where it offers
      // no Digest.
      const std::string challenge =
          DigestOffered(item.schemes)
              ? service_->Handle(Post(body), Transport::Http).response.headers.at(0).second
              : R"(Digest realm="QZR-5500", nonce="1-2.3", algorithm=MD5, opaque="x")";
      auto request = Post(body);
      request.headers.emplace_back(
          "Authorization",
          DigestAnswer(challenge, "admin", password, "POST", "/onvif/device_service", 1));
      reply = service_->Handle(request, Transport::Http);
    }
    EXPECT_EQ(reply.response.status, item.status) << item.name;
    EXPECT_EQ(reply.guessFailed, item.guess) << item.name;
    if (item.status == 400) {
      EXPECT_TRUE(Has(reply, "ter:NotAuthorized")) << item.name;
    }
    if (item.status == 401) {
      ASSERT_EQ(reply.response.headers.size(), 2u) << item.name;
      EXPECT_NE(reply.response.headers[0].second.find("algorithm=MD5"), std::string::npos);
      EXPECT_NE(reply.response.headers[1].second.find("algorithm=SHA-256"), std::string::npos);
    }
  }
}

TEST_F(DeviceServiceTest, DigestTakesBothAlgorithmsAndEachCountOnce) {
  Make();
  const std::string body = SoapEnvelope("<tds:GetHostname/>");
  for (const size_t algorithm : {0, 1}) { // MD5, SHA-256
    const Reply challenge = service_->Handle(Post(body), Transport::Http);
    ASSERT_EQ(challenge.response.status, 401);
    const std::string& value = challenge.response.headers.at(algorithm).second;
    auto request = Post(body);
    request.headers.emplace_back(
        "Authorization", DigestAnswer(value, "admin", "admin", "POST", "/onvif/device_service", 1));
    EXPECT_EQ(service_->Handle(request, Transport::Http).response.status, 200) << value;
    // The same nonce count again is a replay; the next one is fine.
    EXPECT_EQ(service_->Handle(request, Transport::Http).response.status, 401) << value;
    request.headers.back().second =
        DigestAnswer(value, "admin", "admin", "POST", "/onvif/device_service", 2);
    EXPECT_EQ(service_->Handle(request, Transport::Http).response.status, 200) << value;
  }
  // Without qop a nonce has no count, so a recorded answer would be good
  // for as long as the nonce lives: the right password so is refused.
  const Reply challenge = service_->Handle(Post(body), Transport::Http);
  auto params = ChallengeParams(challenge.response.headers.at(0).second);
  const std::string ha1 = wire::HexDigest("MD5", "admin:" + params["realm"] + ":admin");
  const std::string ha2 = wire::HexDigest("MD5", "POST:/onvif/device_service");
  auto withoutQop = Post(body);
  withoutQop.headers.emplace_back(
      "Authorization", "Digest username=\"admin\", realm=\"" + params["realm"] + "\", nonce=\"" +
                           params["nonce"] + "\", uri=\"/onvif/device_service\", response=\"" +
                           wire::HexDigest("MD5", ha1 + ":" + params["nonce"] + ":" + ha2) + "\"");
  const Reply refused = service_->Handle(withoutQop, Transport::Http);
  EXPECT_EQ(refused.response.status, 401);
  EXPECT_TRUE(refused.guessFailed);
  // A nonce the camera never gave is stale, not a guess.
  auto forged = Post(body);
  forged.headers.emplace_back(
      "Authorization",
      DigestAnswer(R"(Digest realm="QZR-5500", nonce="1.2", algorithm=MD5, opaque="x")", "admin",
                   "admin", "POST", "/onvif/device_service", 1));
  const Reply stale = service_->Handle(forged, Transport::Http);
  EXPECT_EQ(stale.response.status, 401);
  EXPECT_FALSE(stale.guessFailed);
  EXPECT_NE(stale.response.headers.at(0).second.find("stale=true"), std::string::npos);
}

TEST_F(DeviceServiceTest, UsernameTokenTimesAndReplays) {
  Make();
  const std::string body = "<tds:GetHostname/>";
  const auto at = [&](std::string_view nonce, std::chrono::seconds skew, std::string source) {
    auto request = Post(SoapEnvelope(body, TokenNow("admin", "admin", nonce, skew)));
    request.source = std::move(source);
    return service_->Handle(request, Transport::Http).response.status;
  };
  using std::chrono::seconds;
  EXPECT_EQ(at("n1", seconds(-290), "127.0.0.1"), 200);
  EXPECT_EQ(at("n2", seconds(290), "127.0.0.1"), 200);
  EXPECT_EQ(at("n3", seconds(-310), "127.0.0.1"), 400) << "created too long ago";
  EXPECT_EQ(at("n4", seconds(310), "127.0.0.1"), 400) << "created in the future";
  // One nonce for a session, a fresh created time on each request.
  EXPECT_EQ(at("session", seconds(0), "127.0.0.1"), 200);
  EXPECT_EQ(at("session", seconds(-1), "127.0.0.1"), 200);
  EXPECT_EQ(at("session", seconds(-2), "127.0.0.1"), 200);
  // The very same token: from elsewhere, a replay.
  const std::string replayed = UsernameToken("admin", "admin", "once", Created(SystemClock::now()));
  auto request = Post(SoapEnvelope(body, replayed));
  EXPECT_EQ(service_->Handle(request, Transport::Http).response.status, 200);
  request.source = "127.0.0.2";
  const Reply replay = service_->Handle(request, Transport::Http);
  EXPECT_EQ(replay.response.status, 400);
  EXPECT_TRUE(replay.guessFailed);
  // From the same address at once (a client signing two requests in one
  // millisecond), a few times only.
  request.source = "127.0.0.1";
  int taken = 0;
  for (int i = 0; i < 2 * Authenticator::kSameTokenUses; ++i) {
    taken += service_->Handle(request, Transport::Http).response.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(taken, Authenticator::kSameTokenUses - 1);
}

TEST_F(DeviceServiceTest, TheCameraClockIsOffset) {
  ServiceOptions options;
  options.clockOffset = std::chrono::hours(2);
  Make(options);
  const Reply time = Anonymous("<tds:GetSystemDateAndTime/>");
  const std::time_t shifted = SystemClock::to_time_t(SystemClock::now() + std::chrono::hours(2));
  std::tm parts{};
  gmtime_r(&shifted, &parts);
  EXPECT_TRUE(Has(time, "<tt:Hour>" + std::to_string(parts.tm_hour) + "</tt:Hour>"));
  const auto call = [&](std::chrono::seconds skew) {
    return service_
        ->Handle(Post(SoapEnvelope("<tds:GetUsers/>", TokenNow("admin", "admin", "n", skew))),
                 Transport::Http)
        .response.status;
  };
  EXPECT_EQ(call(std::chrono::seconds(0)), 400) << "signed with the host's clock";
  EXPECT_EQ(call(std::chrono::hours(2)), 200) << "signed with the camera's clock";
}

TEST_F(DeviceServiceTest, RequestsThatAreNoOperation) {
  Make();
  struct Case {
    const char* name;
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string fault;
  };
  const std::string ok = SoapEnvelope("<tds:GetSystemDateAndTime/>");
  const Case cases[] = {
      {"unknown operation", "POST", "/onvif/device_service",
       SoapEnvelope("<tds:GetZeroConfiguration/>", TokenNow("admin", "admin", "u")), 500,
       "ter:ActionNotSupported"},
      {"unknown namespace", "POST", "/onvif/device_service",
       SoapEnvelope(R"(<GetSystemDateAndTime xmlns="urn:other"/>)"), 500, "ter:ActionNotSupported"},
      {"malformed XML", "POST", "/onvif/device_service", "<s:Envelope><s:Body>", 400,
       "ter:WellFormed"},
      {"not XML", "POST", "/onvif/device_service", "\x01\x02garbage", 400, "ter:WellFormed"},
      {"no envelope", "POST", "/onvif/device_service", "<a/>", 400, "ter:Tag"},
      {"empty body element", "POST", "/onvif/device_service", SoapEnvelope(""), 400, "ter:Tag"},
      {"SOAP 1.1", "POST", "/onvif/device_service",
       R"(<e:Envelope xmlns:e="http://schemas.xmlsoap.org/soap/envelope/"><e:Body/></e:Envelope>)",
       400, "env:VersionMismatch"},
      {"header not understood", "POST", "/onvif/device_service",
       SoapEnvelope("<tds:GetSystemDateAndTime/>",
                    R"(<x:Odd xmlns:x="urn:odd" s:mustUnderstand="true"/>)"),
       400, "env:MustUnderstand"},
      {"entity declared", "POST", "/onvif/device_service",
       R"(<!DOCTYPE s [<!ENTITY e "boom">]><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><tds:GetSystemDateAndTime xmlns:tds="http://www.onvif.org/ver10/device/wsdl">&e;</tds:GetSystemDateAndTime></s:Body></s:Envelope>)",
       400, "ter:WellFormed"},
      {"wrong path", "POST", "/index.html", ok, 404, ""},
      {"GET", "GET", "/onvif/device_service", "", 405, ""},
      // Dispatch goes by the body, not the path: a device operation posted
      // to the media service's address is answered.
      {"other service's path", "POST", "/onvif/media_service", ok, 200, ""},
  };
  for (const Case& item : cases) {
    auto request = Post(item.body, item.target);
    request.method = item.method;
    const Reply reply = service_->Handle(request, Transport::Http);
    EXPECT_EQ(reply.response.status, item.status) << item.name << "\n" << reply.response.body;
    EXPECT_TRUE(Has(reply, item.fault)) << item.name << "\n" << reply.response.body;
  }
}

TEST_F(DeviceServiceTest, NewAddressTakesEffectAtTheReboot) {
  Make();
  // Clients mix the namespaces of the operation's children.
  const Reply set = Call(
      "<tds:SetNetworkInterfaces><tt:InterfaceToken>eth0</tt:InterfaceToken>"
      "<tds:NetworkInterface><tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled>"
      "<tt:Manual><tt:Address>10.1.2.3</tt:Address><tt:PrefixLength>16</tt:PrefixLength>"
      "</tt:Manual><tt:DHCP>false</tt:DHCP></tt:IPv4></tds:NetworkInterface>"
      "</tds:SetNetworkInterfaces>");
  EXPECT_EQ(set.response.status, 200) << set.response.body;
  EXPECT_TRUE(Has(set, "<tds:RebootNeeded>true</tds:RebootNeeded>"));
  EXPECT_EQ(camera_.settings.address, "10.0.0.20") << "not before the reboot";
  EXPECT_TRUE(Has(Call("<tds:GetNetworkInterfaces/>"), "<tt:Address>10.1.2.3</tt:Address>"));
  // The old gateway is not on the new subnet; a new one joins the address.
  EXPECT_FALSE(Has(Call("<tds:GetNetworkDefaultGateway/>"), "<tt:IPv4Address>"));
  EXPECT_EQ(Call("<tds:SetNetworkDefaultGateway><tt:IPv4Address>10.1.0.1</tt:IPv4Address>"
                 "</tds:SetNetworkDefaultGateway>")
                .response.status,
            200);
  EXPECT_EQ(camera_.settings.gateway, "10.0.0.1");

  Reply reboot = Call("<tds:SystemReboot/>");
  EXPECT_EQ(reboot.response.status, 200);
  EXPECT_TRUE(Has(reboot, "<tds:Message>"));
  ASSERT_TRUE(camera_.saved);
  EXPECT_EQ(camera_.saved->address, "10.1.2.3");
  EXPECT_FALSE(camera_.restartedWith) << "only once the answer is out";
  ASSERT_TRUE(reboot.after);
  reboot.after();
  ASSERT_TRUE(camera_.restartedWith);
  EXPECT_EQ(camera_.restartedWith->address, "10.1.2.3");
  EXPECT_EQ(camera_.restartedWith->mask, "255.255.0.0");
  EXPECT_EQ(camera_.restartedWith->gateway, "10.1.0.1");
}

TEST_F(DeviceServiceTest, NetworkWritesTheCameraRefuses) {
  Make();
  const auto setAddress = [&](std::string_view address, std::string_view prefix,
                              std::string_view dhcp = "false", std::string_view token = "eth0") {
    return Call("<tds:SetNetworkInterfaces><tds:InterfaceToken>" + std::string(token) +
                "</tds:InterfaceToken><tds:NetworkInterface><tt:IPv4><tt:Manual><tt:Address>" +
                std::string(address) + "</tt:Address><tt:PrefixLength>" + std::string(prefix) +
                "</tt:PrefixLength></tt:Manual><tt:DHCP>" + std::string(dhcp) +
                "</tt:DHCP></tt:IPv4></tds:NetworkInterface></tds:SetNetworkInterfaces>");
  };
  EXPECT_TRUE(Has(setAddress("10.1.2.3", "24", "true"), "ter:ActionNotSupported"));
  EXPECT_TRUE(Has(setAddress("10.1.2.3", "24", "false", "eth1"), "ter:InvalidNetworkInterface"));
  EXPECT_TRUE(Has(setAddress("10.1.2.", "24"), "ter:InvalidIPv4Address"));
  EXPECT_TRUE(Has(setAddress("10.1.2.3", "33"), "ter:InvalidIPv4Address"));
  EXPECT_TRUE(Has(setAddress("10.1.2.255", "24"), "ter:InvalidIPv4Address")) << "broadcast";
  EXPECT_TRUE(Has(setAddress("224.0.0.1", "24"), "ter:InvalidIPv4Address"));
  EXPECT_TRUE(Has(Call("<tds:SetNetworkDefaultGateway><tt:IPv4Address>10.9.9.9</tt:IPv4Address>"
                       "</tds:SetNetworkDefaultGateway>"),
                  "ter:InvalidGatewayAddress"))
      << "not on the camera's subnet";
  EXPECT_FALSE(camera_.saved);
  camera_.saveWorks = false;
  EXPECT_EQ(Call("<tds:SystemReboot/>").response.status, 500);
  EXPECT_FALSE(camera_.restartedWith);
}

TEST_F(DeviceServiceTest, PasswordChangeFollowsTheCameraRulesAndTakesEffectAtOnce) {
  Make();
  const auto setUser = [&](std::string_view user, std::string_view password,
                           std::string_view level = "Administrator") {
    return Call("<tds:SetUser><tds:User><tt:Username>" + std::string(user) +
                "</tt:Username><tt:Password>" + std::string(password) +
                "</tt:Password><tt:UserLevel>" + std::string(level) +
                "</tt:UserLevel></tds:User></tds:SetUser>");
  };
  EXPECT_TRUE(Has(setUser("admin", ""), "ter:PasswordTooWeak"));
  EXPECT_TRUE(Has(setUser("admin", "123456789"), "ter:PasswordTooLong"));
  EXPECT_TRUE(Has(setUser("operator", "secret"), "ter:UsernameMissing"));
  EXPECT_TRUE(Has(setUser("admin", "secret", "User"), "ter:FixedUser"));
  EXPECT_FALSE(camera_.saved);

  EXPECT_EQ(setUser("admin", "secret1").response.status, 200);
  EXPECT_EQ(camera_.settings.onvifPassword, "secret1");
  ASSERT_TRUE(camera_.saved);
  EXPECT_EQ(camera_.saved->onvifPassword, "secret1");
  // The QZR face's verifier follows.
  EXPECT_NE(qzr::protocol::auth::CredentialText(camera_.settings.admin),
            qzr::protocol::auth::CredentialText(FakeCamera().settings.admin));
  EXPECT_EQ(Call("<tds:GetUsers/>", "admin").response.status, 400);
  EXPECT_EQ(Call("<tds:GetUsers/>", "secret1").response.status, 200);

  EXPECT_TRUE(Has(Call("<tds:CreateUsers><tds:User><tt:Username>second</tt:Username>"
                       "<tt:Password>pw</tt:Password><tt:UserLevel>Administrator</tt:UserLevel>"
                       "</tds:User></tds:CreateUsers>",
                       "secret1"),
                  "ter:TooManyUsers"));
}

TEST_F(DeviceServiceTest, FactoryStateGivesFullAccessUntilTheFirstUser) {
  camera_.settings.onvifPassword.clear();
  ServiceOptions options;
  options.factoryState = true;
  Make(options);
  EXPECT_EQ(Anonymous("<tds:GetDeviceInformation/>").response.status, 200);
  const Reply users = Anonymous("<tds:GetUsers/>");
  EXPECT_EQ(users.response.status, 200);
  EXPECT_FALSE(Has(users, "<tds:User>"));
  EXPECT_TRUE(Has(Anonymous("<tds:CreateUsers><tds:User><tt:Username>installer1234567</tt:Username>"
                            "<tt:Password>pw</tt:Password><tt:UserLevel>Administrator"
                            "</tt:UserLevel></tds:User></tds:CreateUsers>"),
                  "ter:UsernameTooLong"));
  EXPECT_EQ(Anonymous("<tds:CreateUsers><tds:User><tt:Username>installer</tt:Username>"
                      "<tt:Password>pw12</tt:Password><tt:UserLevel>Administrator</tt:UserLevel>"
                      "</tds:User></tds:CreateUsers>")
                .response.status,
            200);
  EXPECT_EQ(camera_.settings.adminId, "installer");
  EXPECT_EQ(camera_.settings.onvifPassword, "pw12");
  EXPECT_TRUE(camera_.settings.onvifUserCreated);
  // Now credentials are needed, and the account is the new one.
  EXPECT_EQ(Anonymous("<tds:GetDeviceInformation/>").response.status, 401);
  EXPECT_EQ(service_
                ->Handle(Post(SoapEnvelope("<tds:GetDeviceInformation/>",
                                           TokenNow("installer", "pw12", "f1"))),
                         Transport::Http)
                .response.status,
            200);
}

// A user set through the QZR face (no password kept for ONVIF) ends the
// factory state as one created through ONVIF does.
TEST_F(DeviceServiceTest, AFactoryStateCameraWithAUserGivesNoAccess) {
  camera_.settings.onvifPassword.clear();
  camera_.settings.onvifUserCreated = true;
  ServiceOptions options;
  options.factoryState = true;
  Make(options);
  EXPECT_EQ(Anonymous("<tds:SetUser><tds:User><tt:Username>admin</tt:Username><tt:Password>x1"
                      "</tt:Password></tds:User></tds:SetUser>")
                .response.status,
            401);
  EXPECT_EQ(Call("<tds:GetUsers/>").response.status, 400);
  EXPECT_EQ(camera_.settings.onvifPassword, "");
}

TEST_F(DeviceServiceTest, NoKeptPasswordTakesNoLogin) {
  camera_.settings.onvifPassword.clear();
  Make();
  EXPECT_EQ(Call("<tds:GetDeviceInformation/>").response.status, 400);
  EXPECT_EQ(Anonymous("<tds:GetDeviceInformation/>").response.status, 401);
}

TEST_F(DeviceServiceTest, AddressesNameTheTransport) {
  ServiceOptions options;
  options.httpPort = 8080;
  options.httpsPort = 443;
  Make(options);
  EXPECT_EQ(service_->XAddrs(),
            (std::vector<std::string>{"http://10.0.0.20:8080/onvif/device_service",
                                      "https://10.0.0.20/onvif/device_service"}));
  const Reply secure =
      service_->Handle(Post(SoapEnvelope("<tds:GetCapabilities/>")), Transport::Https);
  EXPECT_TRUE(Has(secure, "<tt:XAddr>https://10.0.0.20/onvif/device_service</tt:XAddr>"));
}

} // namespace
