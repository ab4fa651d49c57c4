// Reading device service answers; the envelope the agent writes; the pin
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "device/onvif/Answers.h"
#include "device/onvif/CertificatePins.h"
#include "device/onvif/Soap.h"
#include "device/onvif/wire/UsernameToken.h"

namespace {

using namespace qzr::device::onvif;

// A device service answer around the payload given.
std::optional<SoapAnswer> Answer(const std::string& payload) {
  // Wraps the payload in a SOAP 1.2 envelope whose Body holds it and which declares the e, d and t
  // prefixes that the payloads below use. Parse returns an empty optional when it rejects the
  // text, so callers assert on the result before they call payload().
  return SoapAnswer::Parse(
      R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
      R"(xmlns:d="http://www.onvif.org/ver10/device/wsdl" xmlns:t="http://www.onvif.org/ver10/schema">)"
      "<e:Body>" +
      payload + "</e:Body></e:Envelope>");
}

// Builds one d:NetworkInterfaces element with a manual IPv4 address, prefix length 24, and IPv4
// always enabled. The enabled argument sets only the interface-level flag. The extension text goes
// after the IPv4 block, so a case can add a Dot11 or InterfaceType extension.
std::string Interface(const std::string& token, const std::string& enabled,
                      const std::string& address, const std::string& extension = "") {
  return "<d:NetworkInterfaces token=\"" + token + "\"><t:Enabled>" + enabled +
         "</t:Enabled><t:IPv4><t:Enabled>true</t:Enabled><t:Config><t:Manual><t:Address>" +
         address + "</t:Address><t:PrefixLength>24</t:PrefixLength></t:Manual></t:Config>" +
         "</t:IPv4>" + extension + "</d:NetworkInterfaces>";
}

TEST(AnswersTest, ReadsTheInterfacesTheWizardNeeds) {
  struct Case {
    std::string interfaces;
    // Whatever token the cases carry, comparing only this field keeps each row short while still
    // telling which interface was chosen.
    std::optional<std::string> token; // of the interface read
    bool wireless;
  };
  const std::string dot11 = "<t:Extension><t:Dot11><t:SSID>x</t:SSID></t:Dot11></t:Extension>";
  const std::string ifType71 = "<t:Extension><t:InterfaceType>71</t:InterfaceType></t:Extension>";
  const std::string ifType6 = "<t:Extension><t:InterfaceType>6</t:InterfaceType></t:Extension>";
  // Each row shows one rule. A disabled eth0 is passed over for eth1. A Dot11 extension or
  // InterfaceType 71 marks a wireless interface, but type 6 does not. A wireless interface listed
  // after a wired one still counts as wireless, while eth0 is the one read. An unparsable address,
  // an empty token or an empty list gives no interface.
  const Case cases[] = {
      {Interface("eth0", "true", "10.0.0.5"), "eth0", false},
      {Interface("eth0", "false", "10.0.0.5") + Interface("eth1", "true", "10.0.1.5"), "eth1",
       false},
      {Interface("eth0", "true", "10.0.0.5", ifType6), "eth0", false},
      {Interface("eth0", "true", "10.0.0.5") + Interface("wlan0", "true", "10.0.2.5", dot11),
       "eth0", true},
      {Interface("wlan0", "true", "10.0.2.5", ifType71), "wlan0", true},
      {Interface("eth0", "true", "not an address"), std::nullopt, false},
      {Interface("", "true", "10.0.0.5"), std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto answer = Answer("<d:GetNetworkInterfacesResponse>" + c.interfaces +
                               "</d:GetNetworkInterfacesResponse>");
    ASSERT_TRUE(answer);
    const auto found = FirstIpv4Interface(answer->payload());
    // An absent interface maps to nullopt, so both outcomes compare against the optional token.
    // Streaming c.interfaces names the failing row.
    EXPECT_EQ(found ? std::optional(found->token) : std::nullopt, c.token) << c.interfaces;
    EXPECT_EQ(ReportsWirelessInterface(answer->payload()), c.wireless) << c.interfaces;
  }
}

TEST(AnswersTest, ReadsTheCameraTimeOnlyWhenWhole) {
  const auto answer = [](const std::string& date, const std::string& time) {
    return Answer(
        "<d:GetSystemDateAndTimeResponse><d:SystemDateAndTime><t:UTCDateTime><t:Time>" + time +
        "</t:Time><t:Date>" + date +
        "</t:Date></t:UTCDateTime></d:SystemDateAndTime></d:GetSystemDateAndTimeResponse>");
  };
  const std::string noon = "<t:Hour>12</t:Hour><t:Minute>0</t:Minute><t:Second>30</t:Second>";
  const auto read = answer("<t:Year>2026</t:Year><t:Month>12</t:Month><t:Day>14</t:Day>", noon);
  ASSERT_TRUE(read);
  const auto time = CameraTime(read->payload());
  ASSERT_TRUE(time);
  // Minute 0 prints as 00 and Second 30 as 30, so FormatDateTime zero-pads each field to two
  // digits and ends with Z for UTC.
  EXPECT_EQ(qzr::onvif::wire::FormatDateTime(*time), "2026-12-14T12:00:30Z");
  // CameraTime needs every field present and in range. A month of 13, a missing Day or a non-digit
  // Year each give nullopt rather than a partial time.
  for (const std::string date : {"<t:Year>2026</t:Year><t:Month>13</t:Month><t:Day>1</t:Day>",
                                 "<t:Year>2026</t:Year><t:Month>1</t:Month>",
                                 "<t:Year>20x6</t:Year><t:Month>1</t:Month><t:Day>1</t:Day>"}) {
    const auto broken = answer(date, noon);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(CameraTime(broken->payload())) << date;
  }
}

TEST(AnswersTest, ReadsGatewayUsersAndRebootNeeded) {
  const auto gateway = Answer("<d:GetNetworkDefaultGatewayResponse><d:NetworkGateway>"
                              "<t:IPv4Address>10.0.0.1</t:IPv4Address></d:NetworkGateway>"
                              "</d:GetNetworkDefaultGatewayResponse>");
  EXPECT_EQ(DefaultGateway(gateway->payload()), "10.0.0.1");
  const auto none = Answer("<d:GetNetworkDefaultGatewayResponse><d:NetworkGateway/>"
                           "</d:GetNetworkDefaultGatewayResponse>");
  // An empty NetworkGateway element gives an empty string, not a failure.
  EXPECT_EQ(DefaultGateway(none->payload()), "");
  const auto users = Answer("<d:GetUsersResponse><d:User><t:Username>a</t:Username></d:User>"
                            "<d:User><t:Username>b</t:Username></d:User></d:GetUsersResponse>");
  // Usernames keeps document order: a, then b.
  EXPECT_EQ(Usernames(users->payload()), (std::vector<std::string>{"a", "b"}));
  const auto later = Answer("<d:SetNetworkInterfacesResponse><d:RebootNeeded>true</d:RebootNeeded>"
                            "</d:SetNetworkInterfacesResponse>");
  const auto atOnce = Answer("<d:SetNetworkInterfacesResponse><d:RebootNeeded>false"
                             "</d:RebootNeeded></d:SetNetworkInterfacesResponse>");
  const auto silent = Answer("<d:SetNetworkInterfacesResponse/>");
  EXPECT_TRUE(RebootNeeded(later->payload()));
  EXPECT_FALSE(RebootNeeded(atOnce->payload()));
  // A response with no RebootNeeded element is read as needing a reboot, so only an explicit false
  // means the change took effect at once.
  EXPECT_TRUE(RebootNeeded(silent->payload()));
}

TEST(AnswersTest, ReadsTheRebootMessageAndTheTimeItAnnounces) {
  const auto reboot = Answer("<d:SystemRebootResponse><d:Message>Rebooting in 30 seconds"
                             "</d:Message></d:SystemRebootResponse>");
  EXPECT_EQ(RebootMessage(reboot->payload()), "Rebooting in 30 seconds");
  struct Case {
    const char* message;
    std::optional<std::chrono::seconds> announced;
  };
  // A number counts only when it comes before second, seconds or second(s), so 30 and 90 are read
  // while "code 5" is not. No number at all, or a count too large to hold, gives nullopt instead
  // of a wrong duration.
  const Case cases[] = {{"Rebooting in 30 seconds", std::chrono::seconds(30)},
                        {"System will reboot after 90 second(s)", std::chrono::seconds(90)},
                        {"Rebooting", std::nullopt},
                        {"", std::nullopt},
                        {"Reboot code 5", std::nullopt},
                        {"Rebooting in 99999999999999999999 seconds", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(AnnouncedReboot(c.message), c.announced) << c.message;
  }
}

TEST(SoapEnvelopeTest, EscapesWhatItCarries) {
  Envelope envelope;
  // Add escapes <, & and the quotes. That is why the envelope parses back and TextOf returns the
  // original characters; unescaped, the < would leave the XML ill-formed.
  Add(envelope.body(), "tt:Username", "a<b&\"c\"");
  const auto answer = SoapAnswer::Parse(envelope.Text());
  ASSERT_TRUE(answer);
  EXPECT_EQ(TextOf(answer->payload()), "a<b&\"c\"");
}

TEST(CertificatePinsTest, KeepsPinsAndDigestsUnderEveryNameAcrossInstances) {
  char pattern[] = "/tmp/qzr-pins-XXXXXX";
  // mkdtemp fills in the XXXXXX in place and creates a unique directory. The pins path sits two
  // directories below it, so Pin succeeding below shows that CertificatePins creates the missing
  // directories when it writes.
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/state/qzr-setup/onvif-pins";
  // One camera is known by several names at once: its endpoint uuid, its MAC and its IP address.
  const CertificatePins::Names camera = {"urn:uuid:a", "mac:02:51:5a:00:00:07", "ip:10.0.0.5"};
  CertificatePins first(path);
  EXPECT_TRUE(first.Find(camera).empty());
  // A camera never seen reports a digest level of 0.
  EXPECT_EQ(first.DigestOffered(camera), 0);
  EXPECT_TRUE(first.Pin(camera, "aa"));
  EXPECT_TRUE(first.Pin({"urn:uuid:b"}, "bb"));
  // After 2 and then 1, the stored level stays 2, as DigestOffered on the second instance shows.
  EXPECT_TRUE(first.KeepDigest(camera, 2));
  EXPECT_TRUE(first.KeepDigest(camera, 1)); // never lowered
  // Pin refuses a name with a space in it, an empty name and an empty name list, and returns false
  // for each.
  EXPECT_FALSE(first.Pin({"urn:uuid:c", "with space"}, "cc"));
  EXPECT_FALSE(first.Pin({""}, "cc"));
  EXPECT_FALSE(first.Pin({}, "cc"));
  // A second instance on the same path reads what the first wrote, so pins outlive the object that
  // made them.
  CertificatePins second(path);
  // Any one name finds what was kept: a renamed camera is seen.
  for (const std::string& name : camera) {
    EXPECT_EQ(second.Find({"urn:uuid:renamed", name}), std::vector<std::string>{"aa"}) << name;
    EXPECT_EQ(second.DigestOffered({name}), 2) << name;
  }
  // Names that disagree give every pin; a first pin keeps what each had.
  EXPECT_EQ(second.Find({"urn:uuid:a", "urn:uuid:b"}), (std::vector<std::string>{"aa", "bb"}));
  EXPECT_TRUE(second.Pin({"urn:uuid:b", "ip:10.0.0.6"}, "b2"));
  EXPECT_EQ(second.Find({"urn:uuid:b"}), std::vector<std::string>{"bb"});
  EXPECT_EQ(second.Find({"ip:10.0.0.6"}), std::vector<std::string>{"b2"});
  EXPECT_TRUE(second.Find({"urn:uuid:c"}).empty());
  // KeepDigest was called only with the first camera's names, so uuid:b still reads 0.
  EXPECT_EQ(second.DigestOffered({"urn:uuid:b"}), 0);
  std::filesystem::remove_all(dir);
}

// Agents configuring cameras side by side (qzr-camctl apply --parallel) pin
// first-seen certificates into one file at once.
TEST(CertificatePinsTest, PinsMadeSideBySideAreAllKept) {
  char pattern[] = "/tmp/qzr-pins-race-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/onvif-pins";
  constexpr int kAgents = 8;
  // A vector of int rather than bool, because vector<bool> packs its elements into shared words
  // and writes to them from several threads would race.
  std::vector<int> pinned(kAgents, 0);
  std::vector<std::thread> agents;
  for (int i = 0; i < kAgents; ++i) {
    // Each thread opens its own instance on the shared file and pins a distinct uuid to 64 copies
    // of one letter: a for agent 0 up to h for agent 7.
    agents.emplace_back([&, i] {
      CertificatePins pins(path);
      pinned[i] = pins.Pin({"urn:uuid:camera-" + std::to_string(i)}, std::string(64, 'a' + i));
    });
  }
  for (auto& agent : agents) {
    agent.join();
  }
  // Read after every join, a fresh instance finds all eight pins only if no writer overwrote
  // another's addition.
  const CertificatePins pins(path);
  for (int i = 0; i < kAgents; ++i) {
    EXPECT_TRUE(pinned[i]) << i;
    EXPECT_EQ(pins.Find({"urn:uuid:camera-" + std::to_string(i)}),
              std::vector<std::string>{std::string(64, 'a' + i)})
        << i;
  }
  std::filesystem::remove_all(dir);
}

TEST(CertificatePinsTest, KeepsThePinsWhereTheEnvironmentSays) {
  struct Case {
    const char* pins;
    const char* state;
    const char* home;
    std::string path;
  };
  // Order of precedence: QZR_ONVIF_PINS names the file itself. Without it, qzr-setup/onvif-pins is
  // appended to XDG_STATE_HOME. Without both, .local/state/qzr-setup/onvif-pins is appended to
  // HOME.
  const Case cases[] = {
      {"/p/pins", "/s", "/h", "/p/pins"},
      {nullptr, "/s", "/h", "/s/qzr-setup/onvif-pins"},
      {nullptr, nullptr, "/h", "/h/.local/state/qzr-setup/onvif-pins"},
  };
  const auto set = [](const char* name, const char* value) {
    // A null value unsets the variable, so a case models it as absent rather than empty.
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  };
  // Each variable's prior value is saved, or nullopt if it was unset, so the final loop restores
  // the environment for later tests.
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* name : {"QZR_ONVIF_PINS", "XDG_STATE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  for (const Case& c : cases) {
    set("QZR_ONVIF_PINS", c.pins);
    set("XDG_STATE_HOME", c.state);
    set("HOME", c.home);
    // One process gets three different answers here, so DefaultPath reads the environment at each
    // call.
    EXPECT_EQ(CertificatePins::DefaultPath(), c.path);
  }
  for (const auto& [name, value] : saved) {
    set(name, value ? value->c_str() : nullptr);
  }
}

} // namespace
