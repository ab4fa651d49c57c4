// qzr-camctl without cameras: the pages' checks on its options, and plans
// that are refused before any camera is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "CameraChange.h"
#include "Plan.h"

namespace {

using namespace qzr::camctl;
using qzr::wizard::KeyFormat;

// The pages' checks -------------------------------------------------------

struct CheckCase {
  const char* name;
  CameraChange change;
  bool wireless;
  std::optional<std::string> option; // nothing: accepted
  std::u16string message;
};

CameraChange Change(void (*edit)(CameraChange&)) {
  CameraChange change;
  edit(change);
  return change;
}

class ChangeChecks : public testing::TestWithParam<CheckCase> {};

TEST_P(ChangeChecks, GiveThePagesMessageAndTheOption) {
  const CheckCase& c = GetParam();
  const auto refusal = CheckChange(c.change, u"192.168.0.20", u"255.255.255.0", c.wireless);
  ASSERT_EQ(refusal.has_value(), c.option.has_value());
  if (refusal) {
    EXPECT_EQ(refusal->option, *c.option);
    EXPECT_EQ(refusal->message, c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeChecks,
    testing::Values(
        CheckCase{"NothingAsked", {}, false, {}, {}},
        CheckCase{"AllWellFormed",
                  Change([](CameraChange& c) {
                    c.ip = u"192.168.0.31";
                    c.newId = u"boss_1";
                    c.newPassword = u"";
                    c.wireless.networkName = u"Office";
                    c.wireless.channel = u"14";
                    c.wireless.newKey = u"0123456789abcdef0123456789";
                    c.wireless.keyFormat = KeyFormat::Hex;
                  }),
                  true,
                  {},
                  {}},
        CheckCase{"NewIdOutsideThePattern", Change([](CameraChange& c) { c.newId = u"boss-1"; }),
                  false, "--new-id", u"New ID and Reconfirm String Is Error"},
        CheckCase{"NewPasswordTooLong",
                  Change([](CameraChange& c) { c.newPassword = u"123456789"; }), false,
                  "--new-password-file", u"New Password and Reconfirm String Is Error"},
        CheckCase{"UnsetAddress", Change([](CameraChange& c) { c.ip = u"0.0.0.0"; }), false, "--ip",
                  u"IPAddress Is Error"},
        CheckCase{"AddressGroupOver299", Change([](CameraChange& c) { c.ip = u"192.168.0.300"; }),
                  false, "--ip", u"IPAddress Is Error"},
        CheckCase{"EmptyMask", Change([](CameraChange& c) { c.mask = u""; }), false, "--mask",
                  u"SubnetMask Is Error"},
        CheckCase{"AddressBeforeMask", Change([](CameraChange& c) {
                    c.ip = u"1.2.3";
                    c.mask = u"x";
                  }),
                  false, "--ip", u"IPAddress Is Error"},
        CheckCase{"AccountBeforeAddress", Change([](CameraChange& c) {
                    c.ip = u"1.2.3";
                    c.newId = u"a b";
                  }),
                  false, "--new-id", u"New ID and Reconfirm String Is Error"},
        CheckCase{"NetworkNameAboveLatin1",
                  Change([](CameraChange& c) { c.wireless.networkName = u"caf\u20ac"; }), true,
                  "--essid", u"Invalid Network Name (ESS-ID)."},
        CheckCase{"TextKeyOfSixCharacters", Change([](CameraChange& c) {
                    c.wireless.newKey = u"abcdef";
                    c.wireless.keyFormat = KeyFormat::Text;
                  }),
                  true, "--wep-key-file", u"Invalid WEP Key."},
        CheckCase{"HexKeyWithG", Change([](CameraChange& c) {
                    c.wireless.newKey = u"012345678g";
                    c.wireless.keyFormat = KeyFormat::Hex;
                  }),
                  true, "--wep-key-file", u"Invalid WEP Key."},
        CheckCase{"ChannelOutOfRange", Change([](CameraChange& c) { c.wireless.channel = u"15"; }),
                  true, "--channel",
                  u"Invalid Wireless Channel. Please choose a channel from 1 to 14."},
        CheckCase{"WirelessSettingsForTheWiredModel",
                  Change([](CameraChange& c) { c.wireless.mode = 1; }), false, "",
                  u"The camera is the wired model: it has no wireless settings."}),
    [](const auto& info) { return info.param.name; });

// An ONVIF camera tells its mask only after a login: an address change then
// needs its mask, and a change that leaves the address alone is not held up.
TEST(ChangeChecksWithoutAMask, AskForTheMaskOnlyWithANewAddress) {
  CameraChange change;
  EXPECT_EQ(CheckChange(change, u"192.168.0.20", u"", false), std::nullopt);
  change.ip = u"192.168.0.31";
  const auto refusal = CheckChange(change, u"192.168.0.20", u"", false);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->option, "--mask");
  change.mask = u"255.255.255.0";
  EXPECT_EQ(CheckChange(change, u"192.168.0.20", u"", false), std::nullopt);
  change.mask = u"0.0.0.0";
  EXPECT_EQ(CheckChange(change, u"192.168.0.20", u"", false).value_or(Refusal{}).option, "--mask");
}

TEST(MacOptionTest, TakesPairsJoinedByColonsDashesOrSpacesInEitherCase) {
  const qzr::protocol::Mac mac = {0x02, 0x51, 0x5A, 0x00, 0x00, 0x07};
  EXPECT_EQ(ParseMac("02:51:5A:00:00:07"), mac);
  EXPECT_EQ(ParseMac("02-51-5a-00-00-07"), mac);
  EXPECT_EQ(ParseMac("02 51 5A 00 00 07"), mac);
  EXPECT_EQ(ParseMac("02:51:5A:00:00"), std::nullopt);
  EXPECT_EQ(ParseMac("2.81.90.0.0.7"), std::nullopt);
}

// Plans -------------------------------------------------------------------

// A scratch folder for plans and their secret files.
class PlanFolder : public testing::Test {
protected:
  PlanFolder() {
    char pattern[] = "/tmp/qzr-plan-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  ~PlanFolder() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& content,
                    mode_t mode = S_IRUSR | S_IWUSR) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << content;
    chmod(path.c_str(), mode);
    return path;
  }

  std::string folder_;
};

struct BadPlan {
  const char* name;
  const char* file;
  const char* content;
  const char* error;
};

class BadPlans : public PlanFolder, public testing::WithParamInterface<BadPlan> {};

TEST_P(BadPlans, AreRefusedWithTheRowAndTheReason) {
  const BadPlan& c = GetParam();
  try {
    ReadPlan(Write(c.file, c.content));
    FAIL() << "accepted";
  } catch (const PlanError& error) {
    EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPlans,
    testing::Values(
        BadPlan{"Empty", "p.csv", "mac,ip\n", "the plan names no camera"},
        BadPlan{"UnknownColumn", "p.csv", "mac,password\n02:51:5A:00:00:01,x\n",
                "line 1: unknown column \"password\""},
        BadPlan{"UnknownColumnAfterComments", "p.csv", "# site\r\n\r\nmac;pw\r\n",
                "line 3: unknown column \"pw\""},
        BadPlan{"ColumnNamedTwice", "p.csv", "mac,ip,ip\n02:51:5A:00:00:01,,\n",
                "line 1: the column \"ip\" is named twice"},
        BadPlan{"ColumnWithoutName", "p.csv", "mac,,ip\n02:51:5A:00:00:01,,\n",
                "line 1: column 2 has no name"},
        BadPlan{"CellUnderNoColumn", "p.csv", "mac,ip\n02:51:5A:00:00:01,10.0.0.1,,x\n",
                "line 2: malformed row (cell 4, \"x\", is under no column"},
        BadPlan{"LineAfterACellOverTwoLines", "p.csv",
                "mac,essid\n02:51:5A:00:00:01,\"two\nlines\"\n02:51:5A:00:00,x\n",
                "line 4: mac must be"},
        BadPlan{"QuoteInsideAnUnquotedCell", "p.csv", "mac,essid\n02:51:5A:00:00:01,Of\"fice\n",
                "line 2: malformed row"},
        BadPlan{"Utf16Text", "p.csv", "\xFF\xFEm\0a\0c\0", "save it as CSV UTF-8"},
        BadPlan{"RowShorterThanHeader", "p.csv", "mac,ip\n\n02:51:5A:00:00:01\n",
                "line 3: malformed row"},
        BadPlan{"UnclosedQuote", "p.csv", "mac,essid\n02:51:5A:00:00:01,\"Office\n",
                "line 2: malformed row"},
        BadPlan{"NoMac", "p.csv", "ip\n10.0.0.1\n", "line 2: mac must be"},
        BadPlan{"BadMac", "p.csv", "mac\n02:51:5A:00:00\n", "line 2: mac must be"},
        BadPlan{"CameraTwice", "p.csv", "mac\n02:51:5A:00:00:01\n02-51-5a-00-00-01\n",
                "line 3: the camera 02 51 5A 00 00 01 is already planned on line 2"},
        BadPlan{"MacAndAddress", "p.csv", "mac,address\n02:51:5A:00:00:01,10.0.0.7\n",
                "line 2: name the camera by one of mac, address and endpoint, not several"},
        BadPlan{"AddressThatIsNone", "p.csv", "address\n10.0.0\n", "line 2: address must be"},
        BadPlan{"EndpointThatIsNone", "p.csv", "endpoint\ncamera seven\n",
                "line 2: endpoint must be"},
        BadPlan{"MacThatIsAnAddress", "p.csv", "mac\n10.0.0.7\n", "line 2: mac must be"},
        BadPlan{"EndpointTwiceInOtherCase", "p.csv",
                "endpoint\nurn:uuid:717a7200-0000-4000-8000-00123400000a\n"
                "URN:UUID:717A7200-0000-4000-8000-00123400000A\n",
                "line 3: the camera URN:UUID:717A7200-0000-4000-8000-00123400000A is already "
                "planned on line 2"},
        BadPlan{"OneAddressForTwoCameras", "p.csv",
                "mac,ip\n02:51:5A:00:00:01,10.0.0.7\n02:51:5A:00:00:02,10.0.0.7\n",
                "line 3: the address 10.0.0.7 is already given to the camera on line 2"},
        BadPlan{"KeyWithoutFormat", "p.csv", "mac,wep_key_file\n02:51:5A:00:00:01,k\n",
                "wep_key_file and wep_format go together"},
        BadPlan{"UnknownMode", "p.csv", "mac,wlan_mode\n02:51:5A:00:00:01,managed\n",
                "wlan_mode must be"},
        BadPlan{"NameAndAnyNetwork", "p.csv",
                "mac,essid,any_network\n02:51:5A:00:00:01,Office,true\n",
                "give essid or any_network, not both"},
        BadPlan{"MalformedJson", "p.json", "[{\"mac\": ", "malformed JSON"},
        BadPlan{"JsonObject", "p.json", "{\"mac\": \"02:51:5A:00:00:01\"}",
                "must be an array of objects"},
        BadPlan{"JsonRowNotObject", "p.json", "[\"02:51:5A:00:00:01\"]", "row 1: malformed row"},
        BadPlan{"JsonNestedValue", "p.json", "[{\"mac\": \"02:51:5A:00:00:01\", \"ip\": [1]}]",
                "row 1: values must be"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PlanFolder, CsvAndJsonPlansSayTheSame) {
  const std::string csv = Write("p.csv", "# site A\n"
                                         "mac,ip,essid,channel,any_network,wlan_mode\n"
                                         "02:51:5A:00:00:01,10.0.0.7,\"Office, 2nd \"\"floor\"\"\","
                                         "11,,80211adhoc\n"
                                         "02:51:5A:00:00:02,,,,true,\n");
  const std::string json = Write("p.json", R"([
    {"mac": "02:51:5A:00:00:01", "ip": "10.0.0.7", "essid": "Office, 2nd \"floor\"",
     "channel": 11, "wlan_mode": "80211adhoc"},
    {"mac": "02:51:5A:00:00:02", "any_network": true}])");
  for (const std::string& path : {csv, json}) {
    const std::vector<PlanRow> rows = ReadPlan(path);
    ASSERT_EQ(rows.size(), 2U) << path;
    EXPECT_EQ(rows[0].change.ip, u"10.0.0.7");
    EXPECT_EQ(rows[0].change.mask, std::nullopt);
    EXPECT_EQ(rows[0].change.wireless.networkName, u"Office, 2nd \"floor\"");
    EXPECT_EQ(rows[0].change.wireless.channel, u"11");
    EXPECT_EQ(rows[0].change.wireless.mode, 1);
    EXPECT_EQ(rows[1].change.camera.mac[5], 2);
    EXPECT_EQ(rows[1].change.wireless.networkName, u"Any");
  }
}

TEST_F(PlanFolder, ARowMayNameItsCameraByAddressOrEndpointReference) {
  const std::vector<PlanRow> rows =
      ReadPlan(Write("p.csv", "mac,address,endpoint,ip\n"
                              "02:51:5A:00:00:01,,,10.0.0.7\n"
                              ",127.0.0.40,,10.0.0.8\n"
                              ",,urn:uuid:717a7200-0000-4000-8000-001234000001,10.0.0.9\n"));
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(NameText(rows[0].change.camera), "02 51 5A 00 00 01");
  EXPECT_EQ(rows[1].change.camera.kind, CameraName::Kind::Address);
  EXPECT_EQ(NameText(rows[1].change.camera), "127.0.0.40");
  EXPECT_EQ(rows[2].change.camera.kind, CameraName::Kind::Endpoint);
  EXPECT_EQ(NameText(rows[2].change.camera), "urn:uuid:717a7200-0000-4000-8000-001234000001");
}

// Plans as spreadsheets save them: each names two cameras, the first with an
// address, the second with a network name, starting on the lines given.
struct SpreadsheetPlan {
  const char* name;
  std::string content;
  std::u16string networkName = u"Office";
  const char* firstLine = "line 2";
  const char* secondLine = "line 3";
};

class SpreadsheetPlans : public PlanFolder, public testing::WithParamInterface<SpreadsheetPlan> {};

TEST_P(SpreadsheetPlans, AreReadAsTheSpreadsheetShowedThem) {
  const SpreadsheetPlan& c = GetParam();
  const std::vector<PlanRow> rows = ReadPlan(Write("p.csv", c.content));
  ASSERT_EQ(rows.size(), 2U);
  EXPECT_EQ(rows[0].where, c.firstLine);
  EXPECT_EQ(rows[0].change.camera.mac[5], 1);
  EXPECT_EQ(rows[0].change.ip, u"10.0.0.7");
  EXPECT_EQ(rows[0].change.wireless.networkName, std::nullopt);
  EXPECT_EQ(rows[1].where, c.secondLine);
  EXPECT_EQ(rows[1].change.camera.mac[5], 2);
  EXPECT_EQ(rows[1].change.ip, std::nullopt);
  EXPECT_EQ(rows[1].change.wireless.networkName, c.networkName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadsheetPlans,
    testing::Values(
        SpreadsheetPlan{"CsvUtf8WithByteOrderMark",
                        "\xEF\xBB\xBFmac,ip,essid\r\n02:51:5A:00:00:01,10.0.0.7,\r\n"
                        "02:51:5A:00:00:02,,Office\r\n"},
        SpreadsheetPlan{"SemicolonsOfAEuropeanLocale",
                        "mac;ip;essid\r\n02:51:5A:00:00:01;10.0.0.7;\r\n"
                        "02:51:5A:00:00:02;;Office, 2nd floor\r\n",
                        u"Office, 2nd floor"},
        SpreadsheetPlan{"QuotedCellsWithDoubledQuotes",
                        "\"mac\",\"ip\",\"essid\"\n\"02:51:5A:00:00:01\",\"10.0.0.7\",\"\"\n"
                        "\"02:51:5A:00:00:02\",\"\",\"Office; \"\"A\"\"\"\n",
                        u"Office; \"A\""},
        SpreadsheetPlan{
            "EmptyTrailingCellsAndColumns",
            "mac,ip,essid,,\n02:51:5A:00:00:01,10.0.0.7,,,\n02:51:5A:00:00:02,,Office,,\n"},
        SpreadsheetPlan{"ACellOverTwoLines",
                        "mac,ip,essid\n02:51:5A:00:00:01,10.0.0.7,\n"
                        "02:51:5A:00:00:02,,\"Office\r\nwest\"\n",
                        u"Office\r\nwest"},
        SpreadsheetPlan{"BlankLinesCommentsAndNoLastLineEnd",
                        "# site A\n\nmac,ip,essid\n02:51:5A:00:00:01,10.0.0.7,\n\n"
                        "02:51:5A:00:00:02,,Office",
                        u"Office", "line 4", "line 6"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PlanFolder, SecretsAreReadBesideThePlanAndTheSharedPasswordAskedOnce) {
  Write("cam1.pw", "first\n");
  Write("new.pw", "brandnew\r\n");
  Write("key", "abcde");
  std::vector<PlanRow> rows =
      ReadPlan(Write("p.csv", "mac,id,password_file,new_password_file,wep_key_file,wep_format\n"
                              "02:51:5A:00:00:01,root,cam1.pw,new.pw,key,ascii\n"
                              "02:51:5A:00:00:02,,,,,\n"
                              "02:51:5A:00:00:03,,,,,\n"));
  int asked = 0;
  ReadPlanSecrets(rows, u"admin", [&] {
    ++asked;
    return u"shared";
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rows[0].change.login.id, u"root");
  EXPECT_EQ(rows[0].change.login.password, u"first");
  EXPECT_EQ(rows[0].change.newPassword, u"brandnew");
  EXPECT_EQ(rows[0].change.wireless.newKey, u"abcde");
  EXPECT_EQ(rows[0].change.wireless.keyFormat, KeyFormat::Text);
  EXPECT_EQ(rows[2].change.login.id, u"admin");
  EXPECT_EQ(rows[2].change.login.password, u"shared");
}

TEST_F(PlanFolder, AMissingOrExposedCredentialRefusesThePlan) {
  auto refusal = [&](const std::string& plan, std::optional<std::u16string> defaultId) {
    std::vector<PlanRow> rows = ReadPlan(Write("p.csv", plan));
    try {
      ReadPlanSecrets(rows, defaultId, [] { return u"shared"; });
    } catch (const PlanError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  Write("open.pw", "admin\n", S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  EXPECT_EQ(refusal("mac\n02:51:5A:00:00:01\n", std::nullopt),
            "line 2: no login: give an id column or --id");
  EXPECT_NE(refusal("mac,password_file\n02:51:5A:00:00:01,gone.pw\n", u"admin")
                .find("line 2: " + folder_ + "/gone.pw: cannot be read"),
            std::string::npos);
  EXPECT_NE(refusal("mac,password_file\n02:51:5A:00:00:01,open.pw\n", u"admin")
                .find("others may read it"),
            std::string::npos);
}

} // namespace
