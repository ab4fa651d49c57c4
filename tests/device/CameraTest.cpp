// The camera's side of the protocol without the network.
#include <gtest/gtest.h>

#include <cstring>

#include "Camera.h"
#include "CameraSettings.h"
#include "Daemon.h"
#include "Factory.h"

namespace {

using namespace qzr::camd;
using namespace qzr::protocol;

const char* kPassword = "s3cret_pw";

CameraSettings Wireless() {
  Factory factory;
  factory.adminId = "admin";
  factory.adminPassword = kPassword;
  factory.wlanWepKey = "abcde";
  return FactoryCamera(factory, 1, "127.0.0.21");
}

bool Contains(const Message& message, std::string_view secret) {
  return Encode(message).find(secret) != std::string::npos;
}

// Runs a whole login against the camera and returns every reply it gave.
std::vector<Message> LogIn(const Camera& camera, Session& session, const std::string& user,
                           const std::string& password) {
  std::vector<Message> replies;
  const auth::Nonce clientNonce = auth::RandomNonce();
  Message start(Type::LoginStart, 1);
  start.Add(Tag::User, user)
      .Add(Tag::Nonce, std::string(reinterpret_cast<const char*>(clientNonce.data()), 32));
  const Message challenge = camera.Handle(start, session).reply;
  replies.push_back(challenge);
  auth::Salt salt{};
  auth::Nonce cameraNonce{};
  std::memcpy(salt.data(), challenge.Find(Tag::Salt)->data(), salt.size());
  std::memcpy(cameraNonce.data(), challenge.Find(Tag::Nonce)->data(), cameraNonce.size());
  const auto key =
      auth::ClientKey(password, salt, *challenge.U32(Tag::OpsLimit), *challenge.U32(Tag::MemLimit));
  const auto proof = auth::Proof(*key, auth::AuthMessage(user, clientNonce, cameraNonce));
  Message proofMessage(Type::LoginProof, 2);
  proofMessage.Add(Tag::Proof, std::string(reinterpret_cast<const char*>(proof.data()), 32));
  replies.push_back(camera.Handle(proofMessage, session).reply);
  return replies;
}

TEST(CameraTest, ThePasswordNeverAppearsInAnyReply) {
  ASSERT_TRUE(auth::Initialise());
  const Camera camera(Wireless());
  Session session;
  std::vector<Message> replies = LogIn(camera, session, "admin", kPassword);
  EXPECT_EQ(replies.back().I32(Tag::State), 3);
  for (const char* name :
       {"DeviceType", "SysAdminID", "SysAdminPassword", "SysIPAssignment", "SysIPAddress",
        "SysSubnetMask", "SysDefaultGateway", "WlanMode", "WlanESSID", "WlanChannel", "WlanWEPFlag",
        "WlanWEPKeyHEX", "WlanWEPKey"}) {
    Message get(Type::GetParam, 3);
    get.Add(Tag::Name, name);
    replies.push_back(camera.Handle(get, session).reply);
  }
  for (const Message& reply : replies) {
    EXPECT_FALSE(Contains(reply, kPassword));
  }
  EXPECT_FALSE(SettingsText(camera.settings()).find(kPassword) != std::string::npos);
}

TEST(CameraTest, UnknownUsersGetAChallengeThatLooksReal) {
  ASSERT_TRUE(auth::Initialise());
  const Camera camera(Wireless());
  Session first;
  Session second;
  const auto a = LogIn(camera, first, "nobody", kPassword);
  const auto b = LogIn(camera, second, "nobody", kPassword);
  EXPECT_EQ(*a.front().Find(Tag::Salt), *b.front().Find(Tag::Salt));
  EXPECT_NE(*a.front().Find(Tag::Salt),
            std::string(reinterpret_cast<const char*>(camera.settings().admin.salt.data()), 16));
  EXPECT_EQ(a.back().I32(Tag::State), 2);
}

TEST(CameraTest, ChecksEveryWrite) {
  const CameraSettings wireless = Wireless();
  CameraSettings wired = wireless;
  wired.deviceType &= ~kWirelessModelMask;
  const struct {
    const CameraSettings* camera;
    const char* name;
    ParamValue value;
    std::optional<Refusal> expected;
  } cases[] = {
      {&wireless, "NoSuchName", 1, Refusal::UnknownName},
      {&wireless, "DeviceType", 1, Refusal::UnknownName},
      {&wired, "WlanMode", 1, Refusal::UnknownName},
      {&wireless, "WlanMode", std::string("1"), Refusal::WrongType},
      {&wireless, "SysAdminID", 5, Refusal::WrongType},
      {&wireless, "WlanMode", 3, Refusal::InvalidValue},
      {&wireless, "WlanChannel", 0, Refusal::InvalidValue},
      {&wireless, "WlanChannel", 14, std::nullopt},
      {&wireless, "SysIPAddress", std::string("256.1.1.1"), Refusal::InvalidValue},
      {&wireless, "SysIPAddress", std::string("10.0.0.1"), std::nullopt},
      {&wireless, "SysDefaultGateway", std::string(""), std::nullopt},
      {&wireless, "WlanWEPKeyHEX", std::string("0123456789"), std::nullopt},
      {&wireless, "WlanWEPKeyHEX", std::string("012345678g"), Refusal::InvalidValue},
      {&wireless, "WlanWEPKey", std::string("abcdef"), Refusal::InvalidValue},
      {&wireless, "WlanWEPFlag", 256, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckWrite(*c.camera, c.name, c.value), c.expected) << c.name;
  }
}

TEST(CameraTest, SettingsTextRoundTrips) {
  CameraSettings settings = Wireless();
  settings.wlanEssid = "line\nbreak \\ and = sign";
  const auto parsed = ParseSettings(SettingsText(settings));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->wlanEssid, settings.wlanEssid);
  EXPECT_EQ(parsed->mac, settings.mac);
  EXPECT_EQ(auth::VerifierText(parsed->admin), auth::VerifierText(settings.admin));
  const std::string text = SettingsText(settings);
  EXPECT_FALSE(ParseSettings(text.substr(0, text.size() / 2)).has_value());
  EXPECT_FALSE(ParseSettings("unknown=1\n" + text).has_value());
}

TEST(CameraTest, DottedAddresses) {
  for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255"}) {
    EXPECT_TRUE(IsDottedIpv4(good)) << good;
  }
  for (const char* bad :
       {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "0001.2.3.4"}) {
    EXPECT_FALSE(IsDottedIpv4(bad)) << bad;
  }
}

TEST(FactoryCameraTest, MacsCountUpFromTheFirstOne) {
  const struct {
    const char* first;
    size_t index;
    const char* expected;
  } cases[] = {
      {"02:51:5A:00:00:00", 0, "02:51:5A:00:00:00"},
      {"02:51:5A:10:00:21", 2, "02:51:5A:10:00:23"},
      {"02:51:5A:00:00:FF", 1, "02:51:5A:00:01:00"}, // carries into the next byte
      {"02:FF:FF:FF:FF:FF", 1, "03:00:00:00:00:00"},
  };
  Factory factory;
  factory.adminId = "admin";
  for (const auto& c : cases) {
    const auto first = ParseColonNotation(c.first);
    ASSERT_TRUE(first) << c.first;
    EXPECT_EQ(ColonNotation(FactoryCamera(factory, c.index, "10.0.0.1", *first).mac), c.expected);
  }
  for (const char* bad :
       {"", "02:51:5A:00:00", "02-51-5A-00-00-00", "02:51:5A:00:00:0G", "02:51:5A:00:00:000"}) {
    EXPECT_FALSE(ParseColonNotation(bad)) << bad;
  }
}

TEST(AnswerRouteTest, AnAskerOnAnotherSubnetIsAnsweredByBroadcastOutOfItsInterface) {
  CameraSettings camera;
  camera.address = "192.168.0.20";
  camera.mask = "255.255.255.0";
  const auto Arrival = [](const char* sender) {
    return qzr::protocol::Arrival{
        10, asio::ip::udp::endpoint(asio::ip::make_address(sender), 40000), 7};
  };
  const auto back = [&](const char* sender) { return Route{Arrival(sender).sender, 0, {}}; };
  const auto broadcast =
      Route{asio::ip::udp::endpoint(asio::ip::address_v4::broadcast(), 40000), 7, {}};
  const struct {
    bool onEveryInterface;
    const char* sender;
    Route expected;
  } cases[] = {
      {false, "10.77.0.1", back("10.77.0.1")},    // a simulator on one address
      {true, "192.168.0.7", back("192.168.0.7")}, // the camera's own subnet
      {true, "10.77.0.1", broadcast},             // no route back
      {true, "192.168.1.7", broadcast},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerRoute(camera, Arrival(c.sender), c.onEveryInterface), c.expected) << c.sender;
  }
}

} // namespace
