// The camera's side of the protocol without the network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "Camera.h"
#include "CameraSettings.h"
#include "Daemon.h"
#include "DirectClient.h"
#include "Factory.h"
#include "TestFactory.h"

namespace {

using namespace qzr::camd;
using namespace qzr::protocol;

const char* kPassword = "s3cretpw";

CameraSettings Wireless() {
  Factory factory = TestFactory(kPassword);
  factory.wlanWepKey = "abcde";
  return FactoryCamera(factory, 1, "127.0.0.21");
}

// An unknown ID gets a KE2 of the same form, from one fake record, and the
// same refusal as a wrong password.
TEST(CameraTest, UnknownUsersGetAChallengeThatLooksReal) {
  const Camera camera(Wireless());
  const auto challenge = [&](const char* user) {
    Session session;
    AgentLogin login(user, camera.settings().mac);
    return camera.Handle(*login.Start(1, kPassword), session).reply;
  };
  const Message known = challenge("admin");
  const Message unknown = challenge("nobody");
  ASSERT_EQ(unknown.type(), Type::LoginChallenge);
  EXPECT_EQ(unknown.Find(Tag::Ke2)->size(), known.Find(Tag::Ke2)->size());
  EXPECT_EQ(CostOf(unknown), CostOf(known));
  Session session;
  EXPECT_EQ(DirectClient(camera, session).LogIn("nobody", kPassword), LoginFailure::Rejected);
}

// A login start is padded to outweigh its challenge, with the datagram
// road's token and MAC (19 and 9 bytes) added; an unpadded one is refused.
TEST(CameraTest, ALoginStartOutweighsItsChallenge) {
  const Camera camera(Wireless());
  AgentLogin login("admin", camera.settings().mac);
  const Message start = *login.Start(1, kPassword);
  Session session;
  const Message challenge = camera.Handle(start, session).reply;
  ASSERT_EQ(challenge.type(), Type::LoginChallenge);
  EXPECT_LE(Encode(challenge).size() + 19 + 9, Encode(start).size());
  Message unpadded(Type::LoginStart, 2);
  unpadded.Add(Tag::User, "admin").Add(Tag::Ke1, *start.Find(Tag::Ke1));
  EXPECT_EQ(camera.Handle(unpadded, session).reply.Status(), StatusCode::Malformed);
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
      {&wireless, "SysAdminID", std::string("twelve-chars"), std::nullopt},
      {&wireless, "SysAdminID", std::string("thirteen-char"), Refusal::InvalidValue},
      {&wireless, "SysAdminID",
       std::string("\xC3\xA9"
                   "ddddddddddd"),
       std::nullopt},                                                             // 12 characters
      {&wireless, "SysAdminPassword", std::string("8chars!!"), Refusal::Refused}, // registered
      {&wireless, "SysAdminPassword", std::string("9chars!!!"), Refusal::Refused},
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
      // 802.11 names have at most 32 bytes, whatever their characters.
      {&wireless, "WlanESSID", std::string(32, 'n'), std::nullopt},
      {&wireless, "WlanESSID", std::string(33, 'n'), Refusal::InvalidValue},
      {&wireless, "WlanESSID", std::string(40, 'n'), Refusal::InvalidValue},
      {&wireless, "WlanESSID",
       std::string(15, 'n') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                              "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
       Refusal::InvalidValue}, // 21 characters, 33 bytes
  };
  for (const auto& c : cases) {
    const auto refusal = CheckWrite(*c.camera, c.name, c.value);
    EXPECT_EQ(refusal ? std::optional<Refusal>(refusal->code) : std::nullopt, c.expected) << c.name;
    const std::string_view name = c.name;
    if (refusal && (name == "SysAdminPassword" || name.rfind("WlanWEPKey", 0) == 0) &&
        !std::get<std::string>(c.value).empty()) {
      // The reason never repeats a secret.
      EXPECT_EQ(refusal->reason.find(std::get<std::string>(c.value)), std::string::npos) << c.name;
    }
  }
}

TEST(CameraTest, SettingsTextRoundTrips) {
  CameraSettings settings = Wireless();
  settings.wlanEssid = "line\nbreak \\ and = sign";
  const auto parsed = ParseSettings(SettingsText(settings));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->wlanEssid, settings.wlanEssid);
  EXPECT_EQ(parsed->mac, settings.mac);
  EXPECT_EQ(auth::CredentialText(parsed->admin), auth::CredentialText(settings.admin));
  const std::string text = SettingsText(settings);
  EXPECT_FALSE(ParseSettings(text.substr(0, text.size() / 2)).has_value());
  EXPECT_FALSE(ParseSettings("unknown=1\n" + text).has_value());
}

// The stored credential is read whole or not at all: a camera whose record,
// key or cost is damaged is locked rather than given a login nobody has.
TEST(CameraTest, AStoredCredentialIsReadOnlyWhole) {
  const std::string text = auth::CredentialText(Wireless().admin);
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  ASSERT_EQ(words.size(), 5U); // passes, memory, oprf_seed, private key, record
  const auto with = [&](size_t index, const std::string& word) {
    std::vector<std::string> changed = words;
    changed[index] = word;
    std::string out;
    for (const std::string& item : changed) {
      out += (out.empty() ? "" : " ") + item;
    }
    return out;
  };
  ASSERT_TRUE(auth::ParseCredential(text));
  EXPECT_EQ(auth::CredentialText(*auth::ParseCredential(text)), text);
  for (const std::string& damaged :
       {text + " 00", text.substr(0, text.size() - 2), with(0, "1"), with(1, "1024"),
        with(3, std::string(64, '0')), with(4, std::string(64, '0') + words[4].substr(64)),
        with(2, words[2].substr(2))}) {
    EXPECT_FALSE(auth::ParseCredential(damaged)) << damaged;
  }
}

TEST(CameraTest, DottedAddresses) {
  for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "10.0.100.9"}) {
    EXPECT_TRUE(IsDottedIpv4(good)) << good;
  }
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ",
                          " 1.2.3.4", "0001.2.3.4", "-1.2.3.4", "+1.2.3.4", "1.2.3.04", "01.2.3.4",
                          "1.2.3.4.", ".1.2.3", "1.2.3.-0", "127.0.0.256"}) {
    EXPECT_FALSE(IsDottedIpv4(bad)) << bad;
  }
}

// Whatever the text check accepts is the address the camera's socket layer
// reads from the same text, so a stored address can always be bound.
TEST(CameraTest, EveryAcceptedAddressReadsTheSameForTheSocketLayer) {
  std::mt19937 random(20261213);
  // Pieces that are numbers, nearly numbers and not numbers, joined by dots
  // in threes to fives, so that many texts are addresses and many almost are.
  const std::vector<std::string> pieces = {"0",  "00", "01", "7",  "10", "99", "100", "255", "256",
                                           "-1", "+1", " 1", "1 ", "",   "x",  "0x1", "1e2", "999"};
  int accepted = 0;
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    const int parts = 3 + static_cast<int>(random() % 3);
    for (int part = 0; part < parts; ++part) {
      text += (part > 0 ? "." : "") + pieces[random() % pieces.size()];
    }
    const auto parsed = qzr::text::ParseDottedIpv4(text);
    asio::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    if (parsed) {
      ++accepted;
      ASSERT_FALSE(error) << text;
      EXPECT_EQ(address.to_uint(), *parsed) << text;
    }
  }
  EXPECT_GT(accepted, 100); // the generator does reach addresses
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
  const Factory factory = TestFactory(kPassword);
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

// The key stretching cost is a factory setting, bounded as the agent
// bounds it; every camera starts with the one factory registration.
TEST(FactoryCameraTest, TheFactoryPasswordIsRegisteredOnceAtTheCostTheFileGives) {
  const std::string path = testing::TempDir() + "/factory-cost.conf";
  const auto read = [&](const std::string& cost) {
    std::ofstream(path) << "admin_id=admin\nadmin_password=admin\n" << cost;
    std::string error;
    return ReadFactory(path, error);
  };
  const struct {
    const char* lines;
    std::optional<auth::Cost> expected;
  } cases[] = {
      {"", auth::kDefaultCost},
      {"ksf_passes=2\nksf_memory_kib=19456\n", auth::kMinimumCost},
      {"ksf_passes=1\nksf_memory_kib=65536\n", std::nullopt},
      {"ksf_passes=3\nksf_memory_kib=19455\n", std::nullopt},
      {"ksf_passes=3\nksf_memory_kib=1048576\n", std::nullopt},
      {"ksf_passes=8\nksf_memory_kib=65536\n", auth::kMaximumCost},
      {"ksf_passes=9\nksf_memory_kib=65536\n", std::nullopt},
      {"ksf_passes=3\nksf_memory_kib=65537\n", std::nullopt},
      {"ksf_passes=two\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto factory = read(c.lines);
    ASSERT_EQ(factory.has_value(), c.expected.has_value());
    if (factory) {
      EXPECT_EQ(factory->adminCredential.cost, *c.expected);
      const CameraSettings first = FactoryCamera(*factory, 0, "10.0.0.1");
      const CameraSettings second = FactoryCamera(*factory, 1, "10.0.0.2");
      EXPECT_EQ(auth::CredentialText(first.admin), auth::CredentialText(second.admin));
    }
  }
  std::remove(path.c_str());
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
