// qzr-camctl against a real qzr-camd on loopback: search, one camera, plans,
// the repair road, and what never reaches the output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "DaemonProcess.h"
#include "support/OnvifScratch.h"
#include "support/TestPaths.h"

namespace {

// Runs the qzr-camctl binary as a shell command against a qzr-camd daemon that each fixture
// starts, then checks its exit status and merged output. Camctl builds the command with the
// discovery targets in environment variables and returns a ToolRun. JsonLines picks the brace-led
// lines out of that output, so --json results can be compared field by field. CamctlTest starts a
// four-camera daemon and a scratch folder for password files and plans. Derived fixtures add
// daemon arguments, or a second ONVIF-only daemon whose discovery port goes to the tool through
// QZR_ONVIF_DISCOVERY. Several tests read addresses back through a fresh search, so what was
// written is judged by what the daemon reports.
struct ToolRun {
  // Exit code of the shell command, taken from the wait status; the tests expect 0 on success, 1
  // on a refused or failed change and 2 on a usage error.
  int status;
  // Standard output and standard error together, because the command ends in 2>&1.
  std::string output;
};

// The command is made of the test's own constants and scratch paths; input
// is fed to standard input, which is empty otherwise.
ToolRun Camctl(const std::string& discovery, const std::string& arguments,
               const std::string& input = "", const std::string& onvifDiscovery = "") {
  // Given input, printf sends it with a trailing newline into the tool's standard input; this is
  // how "--password-file -" receives a password without writing a file.
  const std::string feed = input.empty() ? "" : "printf '%s\\n' '" + input + "' | ";
  // The ONVIF discovery variable is put on the command line only when a value is given; otherwise
  // it is left out.
  const std::string onvif =
      onvifDiscovery.empty() ? "" : "QZR_ONVIF_DISCOVERY=" + onvifDiscovery + " ";
  const std::string command = feed + onvif + "QZR_DISCOVERY=" + discovery + " " +
                              test_paths::kCamctl + " " + arguments +
                              (input.empty() ? " </dev/null" : "") + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  // fread returns 0 at end of stream and ends the loop; each chunk is appended by its byte count,
  // because the buffer is not NUL-terminated.
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, n);
  }
  // pclose waits for the shell and returns its wait status; WEXITSTATUS pulls out the 0–255 exit
  // code the tests compare.
  return {WEXITSTATUS(pclose(pipe)), output};
}

// Only lines that begin with '{' are taken as the JSON objects printed under --json; plain summary
// lines such as "1 would change" are skipped. A brace-led line that is not valid JSON makes parse
// throw, which fails the test.
std::vector<nlohmann::json> JsonLines(const std::string& output) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '{') {
      lines.push_back(nlohmann::json::parse(line));
    }
  }
  return lines;
}

// A daemon of four cameras (the odd ones wireless), a scratch folder with the
// factory password in a file of mode 600, and the tool pointed at both.
class CamctlTest : public testing::Test {
protected:
  // The daemon is started in the member initializer, before the body makes the scratch folder. The
  // body then writes admin.pw holding "admin", which Login points every login at.
  explicit CamctlTest(std::vector<std::string> daemonArguments = {})
      : daemon_(Options(std::move(daemonArguments))) {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array rather than a
    // pointer to a string literal.
    char pattern[] = "/tmp/qzr-camctl-XXXXXX";
    folder_ = mkdtemp(pattern);
    Secret("admin.pw", "admin");
  }
  // Removes the folder along with every secret and plan the test wrote into it.
  ~CamctlTest() override { std::filesystem::remove_all(folder_); }

  // The extra arguments are passed to the daemon unchanged; subclasses use them to change how a
  // camera behaves.
  static DaemonProcess::Options Options(std::vector<std::string> arguments) {
    DaemonProcess::Options options;
    options.cameras = 4;
    options.extraArguments = std::move(arguments);
    return options;
  }
  // Builds the address:port value for QZR_DISCOVERY from the daemon's route address and the fixed
  // port 8480.
  std::string Discovery() const {
    return daemon_.Target().route.to.address().to_string() + ":8480";
  }
  ToolRun Run(const std::string& arguments, const std::string& input = "") const {
    return Camctl(Discovery(), arguments, input);
  }
  // Writes the value plus a newline and sets the mode to owner read and write only (600). It
  // returns the path to pass to options such as --password-file; a second call with the same name
  // overwrites the file.
  std::string Secret(const std::string& name, const std::string& value) const {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << value << "\n";
    chmod(path.c_str(), S_IRUSR | S_IWUSR);
    return path;
  }
  // Every plan goes to the same plan.csv, so each call replaces the previous one. The content is
  // written exactly as given, with no newline added.
  std::string Plan(const std::string& content) const {
    const std::string path = folder_ + "/plan.csv";
    std::ofstream(path) << content;
    return path;
  }
  // Starts with a space so it can be appended straight onto an argument string.
  std::string Login() const { return " --id admin --password-file " + folder_ + "/admin.pw"; }
  // Where the search finds each camera, in MAC order.
  std::vector<std::string> Addresses() const {
    // The map orders the cameras by MAC string, so index 0 is "02 51 5A 00 00 00" whatever order
    // the search answered in. Two cameras with the same MAC would keep only the last one seen.
    std::map<std::string, std::string> byMac;
    for (const auto& camera : JsonLines(Run("search --json").output)) {
      byMac[camera["mac"]] = camera["ip"];
    }
    std::vector<std::string> addresses;
    for (const auto& [mac, address] : byMac) {
      addresses.push_back(address);
    }
    return addresses;
  }

  // Declared before daemon_, so it is constructed before the daemon starts and destroyed after the
  // daemon is gone.
  ScratchPins pins_; // what ONVIF cameras offered, kept apart from the user's
  DaemonProcess daemon_;
  std::string folder_;
};

// Plain search prints one row per camera: MAC written with spaces, address, mask, gateway, model
// and protocol, with two spaces between columns. Only the first two rows are compared exactly.
TEST_F(CamctlTest, SearchListsTheCamerasPlainAndAsJson) {
  const ToolRun plain = Run("search");
  EXPECT_EQ(plain.status, 0);
  const std::string firstTwo = "02 51 5A 00 00 00  " + daemon_.CameraAddress(0) +
                               "  255.0.0.0  127.0.0.1  wired  qzr\n"
                               "02 51 5A 00 00 01  " +
                               daemon_.CameraAddress(1) + "  255.0.0.0  127.0.0.1  wireless  qzr\n";
  // rfind starting at position 0 can only match at the start, so this tests that the output begins
  // with the two expected rows.
  EXPECT_EQ(plain.output.rfind(firstTwo, 0), 0U) << plain.output;
  const auto cameras = JsonLines(Run("search --json").output);
  ASSERT_EQ(cameras.size(), 4U);
  EXPECT_EQ(cameras[1]["mac"], "02 51 5A 00 00 01");
  EXPECT_EQ(cameras[1]["ip"], daemon_.CameraAddress(1));
  EXPECT_EQ(cameras[1]["model"], "wireless");
  EXPECT_EQ(cameras[1]["protocol"], "qzr");
}

// Plain TEST with no fixture, so no daemon is running. A discovery value without a port fails with
// status 1, while an unknown command or a configure without --id is a usage error with status 2.
TEST(CamctlUsageTest, UnusableTargetsAndUnknownCommandsAreClearErrors) {
  const ToolRun run = Camctl("nowhere", "search");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("QZR_DISCOVERY must be address:port"), std::string::npos);
  EXPECT_EQ(Camctl("127.0.0.1:1", "frobnicate").status, 2);
  EXPECT_EQ(Camctl("127.0.0.1:1", "configure 02:51:5A:00:00:01").status, 2); // no --id
  // The empty command yields " --help", which asks for the top-level usage; each subcommand's help
  // must also exit 0 and print the usage banner.
  for (const char* command : {"", "search", "show", "configure", "repair", "apply"}) {
    const ToolRun help = Camctl("127.0.0.1:1", std::string(command) + " --help");
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.output.find("Usage: qzr-camctl"), std::string::npos) << command;
  }
}

// Configure reports the new address, the search confirms it, and the same command run again finds
// the camera already matching and reports it unchanged.
TEST_F(CamctlTest, ConfigureConfirmsTheNewAddressAndASecondRunChangesNothing) {
  const std::string address = daemon_.SpareAddress(0);
  const std::string configure = "configure 02:51:5A:00:00:00 --ip " + address + Login();
  const ToolRun first = Run(configure);
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("02 51 5A 00 00 00  applied  " + address), std::string::npos);
  // Index 0 is camera 00 because Addresses sorts by MAC.
  EXPECT_EQ(Addresses()[0], address);
  const ToolRun second = Run(configure);
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("02 51 5A 00 00 00  unchanged"), std::string::npos);
  EXPECT_NE(second.output.find("Nothing changed"), std::string::npos);
}

TEST_F(CamctlTest, ShowGivesTheSettingsThatNeedNoLogin) {
  // The MAC is written in lowercase with hyphens, so this also checks that the tool accepts that
  // spelling for the camera listed as "02 51 5A 00 00 01".
  const auto shown = JsonLines(Run("show 02-51-5a-00-00-01 --json").output);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["ip"], daemon_.CameraAddress(1));
  EXPECT_EQ(shown[0]["admin_id"], "admin");
  EXPECT_FALSE(shown[0].contains("channel")); // told only after a login
  // No camera has MAC 09, so show fails with status 1.
  EXPECT_EQ(Run("show 02:51:5A:00:00:09").status, 1);
}

// Camera 1 is wireless, so it accepts the ESSID, channel, mode and WEP key along with the new
// account; both secrets come from mode 600 files.
TEST_F(CamctlTest, AWirelessCameraTakesItsAccountAndWirelessSettings) {
  const std::string configure =
      "configure 02:51:5A:00:00:01 --new-id boss --new-password-file " +
      Secret("new.pw", "s3cret_9") + " --essid Office --channel 11 --wlan-mode adhoc" +
      " --wep-key-file " + Secret("key", "0123456789") + " --wep-format hex" + Login();
  const ToolRun first = Run(configure);
  EXPECT_EQ(first.status, 0) << first.output;
  // Neither secret may appear anywhere in the output, even in a message.
  EXPECT_EQ(first.output.find("s3cret_9"), std::string::npos);
  EXPECT_EQ(first.output.find("0123456789"), std::string::npos);
  const auto shown = JsonLines(Run("show 02:51:5A:00:00:01 --json").output);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["admin_id"], "boss");
  // The camera's account is the planned one now: the same command logs in
  // with it and finds nothing to do.
  const ToolRun second = Run(configure);
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("unchanged"), std::string::npos);
}

// Each bad value must fail with status 1, print the page's message naming the option, and say
// nothing was written. The address snapshot taken before the loop proves that no case changed a
// camera.
TEST_F(CamctlTest, ThePagesMessagesRefuseBeforeAnythingIsWritten) {
  struct Case {
    std::string mac;
    std::string options;
    std::string message;
  };
  const std::string wired = "02:51:5A:00:00:00";
  const std::string wireless = "02:51:5A:00:00:01";
  // The cases cover an octet above 255, an all-zero mask, an id containing a hyphen, wireless
  // options on the wired model, channel 0 outside 1–14, a three-character key file given in ascii
  // format, and an address already held by camera 2.
  const Case cases[] = {
      {wired, "--ip 127.1.1.300", "IPAddress Is Error (--ip)"},
      {wired, "--mask 0.0.0.0", "SubnetMask Is Error (--mask)"},
      {wired, "--new-id a-b", "New ID and Reconfirm String Is Error (--new-id)"},
      {wired, "--essid Office", "The camera is the wired model: it has no wireless settings."},
      {wireless, "--channel 0",
       "Invalid Wireless Channel. Please choose a channel from 1 to 14. (--channel)"},
      {wireless, "--wep-key-file " + Secret("short", "abc") + " --wep-format ascii",
       "Invalid WEP Key. (--wep-key-file)"},
      {wired, "--ip " + daemon_.CameraAddress(2),
       "The IP Address " + daemon_.CameraAddress(2) +
           " is already used by the camera 02 51 5A 00 00 02. Please choose another IP Address."},
  };
  const std::vector<std::string> before = Addresses();
  for (const Case& c : cases) {
    const ToolRun run = Run("configure " + c.mac + " " + c.options + Login());
    EXPECT_EQ(run.status, 1) << c.options;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nothing was written"), std::string::npos) << run.output;
  }
  EXPECT_EQ(Addresses(), before);
}

TEST_F(CamctlTest, AWrongPasswordIsRefusedAndNeverEchoed) {
  // "--password-file -" reads the password from standard input, which Camctl feeds with the wrong
  // "hunter22".
  const ToolRun run = Run("configure 02:51:5A:00:00:00 --ip " + daemon_.SpareAddress(0) +
                              " --id admin --password-file -",
                          "hunter22");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("refused  Old Password Error . Please Re-Enter The Correct Password"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("hunter22"), std::string::npos);
  // The refused login leaves camera 0 at its original address.
  EXPECT_EQ(Addresses()[0], daemon_.CameraAddress(0));
}

// Rows for cameras 0 and 2 take spare addresses and camera 1's row takes the refused address.
// Camera 3 is not in the plan, so it must end where it started.
TEST_F(CamctlTest, APlanIsAppliedAroundACameraThatRefusesAndASecondRunChangesNothing) {
  // The pages let 256 through; the camera refuses it, before its restart.
  const std::string refused = "127.1.1.256";
  const std::string plan = Plan("mac,ip,mask,gateway\n"
                                "02:51:5A:00:00:00," +
                                daemon_.SpareAddress(0) +
                                ",255.0.0.0,127.0.0.1\n"
                                "02:51:5A:00:00:01," +
                                refused +
                                ",255.0.0.0,127.0.0.1\n"
                                "02:51:5A:00:00:02," +
                                daemon_.SpareAddress(2) + ",255.0.0.0,127.0.0.1\n");
  // The run exits 1 because one row is refused, even though the other two are applied. The results
  // are checked by position, so their JSON lines must come in plan-row order despite --parallel 2.
  const ToolRun first = Run("apply " + plan + " --json --parallel 2" + Login());
  EXPECT_EQ(first.status, 1);
  const auto results = JsonLines(first.output);
  ASSERT_EQ(results.size(), 3U) << first.output;
  EXPECT_EQ(results[0]["result"], "applied");
  EXPECT_EQ(results[1]["result"], "refused");
  // Named by the wizard's label for the field.
  EXPECT_NE(results[1]["message"].get<std::string>().find("the IP Address"), std::string::npos);
  EXPECT_EQ(results[2]["result"], "applied");
  // Camera 1 keeps its address, since the camera refused the change.
  const std::vector<std::string> after = Addresses();
  EXPECT_EQ(after, (std::vector<std::string>{daemon_.SpareAddress(0), daemon_.CameraAddress(1),
                                             daemon_.SpareAddress(2), daemon_.CameraAddress(3)}));
  // The second run is in plain text: the two applied rows now read unchanged, camera 1 is refused
  // again and the exit stays 1.
  const ToolRun second = Run("apply " + plan + Login());
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("02 51 5A 00 00 00  unchanged"), std::string::npos);
  EXPECT_NE(second.output.find("02 51 5A 00 00 02  unchanged"), std::string::npos);
  EXPECT_NE(second.output.find("1 refused, 2 unchanged"), std::string::npos) << second.output;
  EXPECT_EQ(Addresses(), after);
}

// The installer's spreadsheet: the search exported as a plan, new addresses
// typed over two cameras' ip cells, the same file applied.
TEST_F(CamctlTest, SearchAsCsvIsAPlanThatApplyTakesBackWithNewAddresses) {
  // The CSV export starts with a header that adds model, protocol and endpoint to the plan
  // columns; QZR rows leave endpoint empty, hence the trailing comma in row.
  const ToolRun exported = Run("search --csv");
  ASSERT_EQ(exported.status, 0) << exported.output;
  std::string sheet = exported.output;
  const std::string header = "mac,ip,mask,gateway,model,protocol,endpoint\n";
  ASSERT_EQ(sheet.rfind(header, 0), 0U) << sheet;
  // Builds the exported line expected for one camera, using the daemon's mask, gateway and
  // protocol.
  const auto row = [&](int camera, const std::string& mac, const std::string& model) {
    return mac + "," + daemon_.CameraAddress(camera) + ",255.0.0.0,127.0.0.1," + model + ",qzr,\n";
  };
  ASSERT_NE(sheet.find(row(1, "02 51 5A 00 00 01", "wireless")), std::string::npos) << sheet;
  // The commas on both sides make the match a whole cell, so one address cannot match inside a
  // longer one. Only the first match is replaced, in cameras 0 and 2's ip cells.
  for (const int camera : {0, 2}) {
    const std::string current = "," + daemon_.CameraAddress(camera) + ",";
    sheet.replace(sheet.find(current), current.size(), "," + daemon_.SpareAddress(camera) + ",");
  }
  // Apply takes the exported sheet with its extra model, protocol and endpoint columns; rows whose
  // address was not edited come back unchanged.
  const ToolRun applied = Run("apply " + Plan(sheet) + " --json" + Login());
  EXPECT_EQ(applied.status, 0) << applied.output;
  std::map<std::string, std::string> results;
  for (const auto& result : JsonLines(applied.output)) {
    results[result["mac"]] = result["result"];
  }
  EXPECT_EQ(results, (std::map<std::string, std::string>{{"02 51 5A 00 00 00", "applied"},
                                                         {"02 51 5A 00 00 01", "unchanged"},
                                                         {"02 51 5A 00 00 02", "applied"},
                                                         {"02 51 5A 00 00 03", "unchanged"}}));
  EXPECT_EQ(Addresses(),
            (std::vector<std::string>{daemon_.SpareAddress(0), daemon_.CameraAddress(1),
                                      daemon_.SpareAddress(2), daemon_.CameraAddress(3)}));
  // --csv and --json together are a usage error, status 2.
  EXPECT_EQ(Run("search --csv --json").status, 2);
}

TEST_F(CamctlTest, ApplyCheckTellsWhatWouldChangeFieldByFieldAndWritesNothing) {
  using nlohmann::json;
  const std::string wired = "02:51:5A:00:00:00";
  const std::string wireless = "02:51:5A:00:00:01";
  const std::string here = daemon_.CameraAddress(0);
  const std::string spare = daemon_.SpareAddress(0);
  // field builds the expected entry for a readable setting: its name, current value and planned
  // value. secret expects only a name and a secret flag, so no secret value may appear in a change
  // list.
  auto field = [](const char* name, const std::string& current, const std::string& wanted) {
    return json{{"field", name}, {"current", current}, {"new", wanted}};
  };
  auto secret = [](const char* name) { return json{{"field", name}, {"secret", true}}; };
  struct Case {
    const char* name;
    std::string rows;
    int status;
    std::string result; // empty: the plan is refused before any camera is read
    json changes;       // null: none told
    std::string message;
  };
  // "as it is" plans camera 0's own address; "another camera's address" is refused while the plan
  // is checked, so it yields no JSON line. The wireless case's current values are infrastructure
  // mode, empty ESSID and channel 6, so any_network with channel 6 changes nothing.
  const Case cases[] = {
      {"as it is", "mac,ip\n" + wired + "," + here + "\n", 0, "unchanged", nullptr, ""},
      {"new address",
       "mac,ip,mask,gateway\n" + wired + "," + spare + ",255.255.0.0,127.0.0.2\n",
       0,
       "would change",
       {field("ip", here, spare), field("mask", "255.0.0.0", "255.255.0.0"),
        field("gateway", "127.0.0.1", "127.0.0.2")},
       ""},
      {"new account",
       "mac,new_id,new_password_file\n" + wired + ",boss," + Secret("new.pw", "s3cret_9") + "\n",
       0,
       "would change",
       {field("admin_id", "admin", "boss"), secret("admin_password")},
       ""},
      {"wireless settings and key",
       "mac,wlan_mode,essid,channel,wep_key_file,wep_format\n" + wireless + ",adhoc,Office,11," +
           Secret("key", "0123456789") + ",hex\n",
       0,
       "would change",
       {field("wlan_mode", "infrastructure", "adhoc"), field("essid", "", "Office"),
        field("channel", "6", "11"), secret("wep_key")},
       ""},
      {"any network on its channel", "mac,any_network,channel\n" + wireless + ",true,6\n", 0,
       "unchanged", nullptr, ""},
      {"wrong password",
       "mac,ip,password_file\n" + wired + "," + spare + "," + Secret("wrong.pw", "nimda") + "\n", 1,
       "refused", nullptr, "Old Password Error . Please Re-Enter The Correct Password"},
      {"another camera's address", "mac,ip\n" + wired + "," + daemon_.CameraAddress(2) + "\n", 1,
       "", nullptr, "is already used by the camera 02 51 5A 00 00 02"},
  };
  const std::vector<std::string> before = Addresses();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Plan rewrites plan.csv on each pass, so every case runs alone; --check must report without
    // writing.
    const ToolRun run = Run("apply " + Plan(c.rows) + " --check --json" + Login());
    EXPECT_EQ(run.status, c.status) << run.output;
    // The secret files' contents must stay out of the output, even when the check lists those
    // fields as changing.
    EXPECT_EQ(run.output.find("s3cret_9"), std::string::npos);
    EXPECT_EQ(run.output.find("0123456789"), std::string::npos);
    // For cases with an empty message, find("") returns 0, so this check always passes for them.
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    const auto results = JsonLines(run.output);
    // An empty result marks a plan refused before any camera is read: no JSON lines, only the
    // refusal text.
    if (c.result.empty()) {
      EXPECT_TRUE(results.empty()) << run.output;
      EXPECT_NE(run.output.find("nothing was written"), std::string::npos) << run.output;
      continue;
    }
    ASSERT_EQ(results.size(), 1U) << run.output;
    EXPECT_EQ(results[0]["result"], c.result);
    // json() is null, so a result without a "changes" key matches a case whose changes is nullptr.
    EXPECT_EQ(results[0].contains("changes") ? results[0]["changes"] : json(), c.changes);
  }
  // After every case, addresses and the account are unchanged; the "new account" check left
  // admin_id as "admin".
  EXPECT_EQ(Addresses(), before);
  const auto shown = JsonLines(Run("show " + wired + " --json").output);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["admin_id"], "admin");
  // configure --check in plain text; once written, the same check finds
  // nothing to change.
  const std::string change = "configure " + wired + " --ip " + spare + Login();
  // Plain-text check output: the camera's line, one indented line per field as "name: current ->
  // new", then the count.
  const ToolRun plain = Run(change + " --check");
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_NE(plain.output.find("02 51 5A 00 00 00  would change\n  ip: " + here + " -> " + spare +
                              "\n1 would change\n"),
            std::string::npos)
      << plain.output;
  const ToolRun applied = Run(change);
  EXPECT_EQ(applied.status, 0) << applied.output;
  // The camera is back once it takes connections at its new address; the
  // check must not race its restart.
  ASSERT_TRUE(AwaitCameraAt(spare));
  const ToolRun after = Run(change + " --check");
  EXPECT_NE(after.output.find("02 51 5A 00 00 00  unchanged"), std::string::npos) << after.output;
}

TEST_F(CamctlTest, BadPlansAreRefusedBeforeAnyCameraIsTouched) {
  const std::string good = "02:51:5A:00:00:00," + daemon_.SpareAddress(0) + "\n";
  struct Case {
    std::string rows;
    std::string message;
  };
  const Case cases[] = {
      {good + "02:51:5A:00:00:09,127.1.1.9\n",
       "02 51 5A 00 00 09: no camera with this MAC answered the search"},
      {good + "02:51:5A:00:00:01," + daemon_.CameraAddress(3) + "\n",
       "is already used by the camera 02 51 5A 00 00 03"},
      {good + "02:51:5A:00:00:01," + daemon_.SpareAddress(0) + "\n",
       "line 3: the address " + daemon_.SpareAddress(0) + " is already given"},
      {good + "02:51:5A:00:00:01,0.0.0.0\n", "02 51 5A 00 00 01: IPAddress Is Error"},
      {good + "02:51:5A:00:00:01,\n02:51:5A:00:00:02,1,2\n", "line 4: malformed row"},
  };
  const std::vector<std::string> before = Addresses();
  for (const Case& c : cases) {
    const ToolRun run = Run("apply " + Plan("mac,ip\n" + c.rows) + Login());
    EXPECT_EQ(run.status, 1) << c.rows;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // substr drops the good row's newline so a third cell can be appended. The relative "gone.pw" is
  // reported as folder_ + "/gone.pw", which is the folder the plan is in.
  const ToolRun missing = Run(
      "apply " + Plan("mac,ip,password_file\n" + good.substr(0, good.size() - 1) + ",gone.pw\n") +
      " --id admin");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("line 2: " + folder_ + "/gone.pw: cannot be read"),
            std::string::npos)
      << missing.output;
  EXPECT_EQ(Addresses(), before);
}

// Camera 1 does not listen at its address: only the repair road reaches it.
class CamctlRepairTest : public CamctlTest {
protected:
  // The constructor hands "--silent 1" to the daemon through CamctlTest's constructor.
  CamctlRepairTest() : CamctlTest({"--silent", "1"}) {}
};

// Configure fails because camera 1 does not answer at its address, while repair reaches it by MAC
// with address, mask and gateway all given.
TEST_F(CamctlRepairTest, RepairReachesByMacWhatConfigureCannotReach) {
  const std::string address = daemon_.SpareAddress(1);
  const ToolRun configure = Run("configure 02:51:5A:00:00:01 --ip " + address + Login());
  EXPECT_EQ(configure.status, 1);
  EXPECT_NE(configure.output.find("does not answer at its address"), std::string::npos);
  const std::string repair =
      "repair 02:51:5A:00:00:01 --ip " + address + " --mask 255.0.0.0 --gateway 127.0.0.1";
  // The wrong password "nimda" is sent through standard input; only the refusal message is
  // checked.
  const ToolRun wrong = Run(repair + " --id admin --password-file -", "nimda");
  EXPECT_NE(wrong.output.find("Password Error . Please Re-Enter The Correct Password"),
            std::string::npos);
  const ToolRun repaired = Run(repair + Login());
  EXPECT_EQ(repaired.status, 0) << repaired.output;
  EXPECT_NE(repaired.output.find("applied  " + address), std::string::npos);
  // Index 1 is camera 01 in MAC order, which now holds the spare address.
  EXPECT_EQ(Addresses()[1], address);
}

// Beside the QZR cameras, two ONVIF cameras of another make that offer no
// HTTPS (on loopback, the tool's ONVIF probes go to their simulator).
class CamctlMixedTest : public CamctlTest {
protected:
  // onvifPort_ is declared before onvif_, so it is set before OnvifOptions reads it; the base
  // class starts the four QZR cameras before either member is built.
  explicit CamctlMixedTest(const std::vector<std::string>& quirks = {})
      : onvifPort_(FreePort()), onvif_(OnvifOptions(onvifPort_, quirks)) {}

  // Binding to port 0 lets the system choose a free loopback UDP port. The socket closes when the
  // function returns, so the daemon can bind that port for its discovery.
  static uint16_t FreePort() {
    asio::io_context io;
    asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
    return socket.local_endpoint().port();
  }
  // Two ONVIF-only cameras with MACs from 00:12:34:00:00:00 and HTTP on 8080; the HTTPS port is
  // set to 0 and discovery goes to the chosen port. Quirks are appended last.
  static DaemonProcess::Options OnvifOptions(uint16_t port,
                                             const std::vector<std::string>& quirks) {
    DaemonProcess::Options options;
    options.cameras = 2;
    options.extraArguments = {
        "--onvif-only",       "--first-mac", "00:12:34:00:00:00",      "--onvif-port",      "8080",
        "--onvif-https-port", "0",           "--onvif-discovery-port", std::to_string(port)};
    options.extraArguments.insert(options.extraArguments.end(), quirks.begin(), quirks.end());
    return options;
  }
  // The simulator's discovery address is passed unless a test gives another; no standard input is
  // fed.
  ToolRun Mixed(const std::string& arguments, const std::string& onvifDiscovery = "") const {
    return Camctl(Discovery(), arguments, "",
                  onvifDiscovery.empty() ? "127.0.0.1:" + std::to_string(onvifPort_)
                                         : onvifDiscovery);
  }
  // Keyed by address, since the QZR and ONVIF sets are searched together; the mixed fixture
  // expects six entries.
  std::map<std::string, nlohmann::json> ByIp() const {
    std::map<std::string, nlohmann::json> byIp;
    for (const auto& camera : JsonLines(Mixed("search --json").output)) {
      byIp[camera["ip"]] = camera;
    }
    return byIp;
  }

  uint16_t onvifPort_;
  DaemonProcess onvif_;
};

// Four QZR cameras and two ONVIF cameras must each appear once, told apart by the protocol field.
TEST_F(CamctlMixedTest, SearchAndShowTellOnvifCamerasBesideQzrOnesWithTheirProtocol) {
  auto byIp = ByIp();
  ASSERT_EQ(byIp.size(), 6U);
  EXPECT_EQ(byIp[daemon_.CameraAddress(3)]["protocol"], "qzr");
  const nlohmann::json& other = byIp[onvif_.CameraAddress(1)];
  EXPECT_EQ(other["protocol"], "onvif");
  EXPECT_EQ(other["mac"], "00 12 34 00 00 01"); // from its scope on loopback
  EXPECT_EQ(other["mask"], "");                 // its answer does not tell
  // As a plan row: named by its MAC, what its answer does not tell left blank.
  EXPECT_NE(
      Mixed("search --csv")
          .output.find("\n00 12 34 00 00 01," + onvif_.CameraAddress(1) + ",,,wired,onvif,\n"),
      std::string::npos);
  const auto shown = JsonLines(Mixed("show 00:12:34:00:00:01 --json").output);
  ASSERT_EQ(shown.size(), 1U);
  // Without a login, show gives whether the camera answers and its protocol, but no admin_id.
  EXPECT_EQ(shown[0]["answers_at_address"], true);
  EXPECT_EQ(shown[0]["protocol"], "onvif");
  EXPECT_FALSE(shown[0].contains("admin_id")); // told only after a login
  // A bad ONVIF discovery value fails with status 1 and names QZR_ONVIF_DISCOVERY.
  const ToolRun bad = Mixed("search", "nowhere");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("QZR_ONVIF_DISCOVERY must be address:port"), std::string::npos);
}

// A new password for a camera without HTTPS is refused with the --allow-cleartext hint and nothing
// written, then applied once the option is given.
TEST_F(CamctlMixedTest, APasswordInClearIsWrittenOnlyWhenAllowed) {
  const std::string configure =
      "configure 00:12:34:00:00:00 --new-password-file " + Secret("new.pw", "s3cret_9") + Login();
  const ToolRun refused = Mixed(configure);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("would cross the network in clear (--allow-cleartext"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("nothing was written"), std::string::npos);
  const ToolRun allowed = Mixed(configure + " --allow-cleartext");
  EXPECT_EQ(allowed.status, 0) << allowed.output;
  EXPECT_NE(allowed.output.find("00 12 34 00 00 00  applied"), std::string::npos) << allowed.output;
  EXPECT_EQ(allowed.output.find("s3cret_9"), std::string::npos);
  // The camera takes the new password now, and the same change again
  // writes nothing.
  const ToolRun again =
      Mixed("configure 00:12:34:00:00:00 --new-password-file " + Secret("new.pw", "s3cret_9") +
            " --id admin --password-file " + folder_ + "/new.pw --allow-cleartext");
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("unchanged"), std::string::npos) << again.output;
}

// A camera that offers less than it did (here HTTPS, kept for its address)
// is refused in the agent's words, not told as one that does not answer.
TEST_F(CamctlMixedTest, ACameraThatOffersLessIsRefusedInTheAgentsWords) {
  // A pin line for camera 0's address, 64 'a' characters, is written to the file QZR_ONVIF_PINS
  // names; the simulator offers no HTTPS, so the tool sees a camera offering less than the pin
  // records.
  const std::string pins = std::getenv("QZR_ONVIF_PINS");
  std::ofstream(pins) << "ip:" << onvif_.CameraAddress(0) << " " << std::string(64, 'a') << "\n";
  const ToolRun refused = Mixed("configure 00:12:34:00:00:00 --json" + Login());
  EXPECT_EQ(refused.status, 1);
  const auto results = JsonLines(refused.output);
  ASSERT_EQ(results.size(), 1U) << refused.output;
  EXPECT_EQ(results[0]["result"], "refused");
  const std::string message = results[0]["message"];
  EXPECT_NE(message.find("offered HTTPS when it was first seen and now offers only HTTP"),
            std::string::npos)
      << message;
  // The refusal must not be described as a camera that does not answer.
  EXPECT_EQ(message.find("does not answer"), std::string::npos) << message;
}

// A camera with no user yet over plain HTTP would get the login's password
// as its first administrator's: refused before anything is written, unless
// allowed.
class CamctlFactoryTest : public CamctlMixedTest {
protected:
  // Passes "--onvif-factory-state" to the ONVIF daemon through CamctlMixedTest.
  CamctlFactoryTest() : CamctlMixedTest({"--onvif-factory-state"}) {}
};

// Only the gateway changes, but the login's password would still become the first administrator's
// over plain HTTP, so it is refused unless --allow-cleartext is given.
TEST_F(CamctlFactoryTest, TheLoginsPasswordCrossesInClearOnlyWhenAllowed) {
  const std::string configure = "configure 00:12:34:00:00:00 --gateway " + onvif_.SpareAddress(1) +
                                " --id admin --password-file " + Secret("site.pw", "S1tepass");
  const ToolRun refused = Mixed(configure);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("the login's password, as the first administrator's of a camera "
                                "that says it has no user yet, would cross the network in clear "
                                "(--allow-cleartext"),
            std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("nothing was written"), std::string::npos);
  const ToolRun allowed = Mixed(configure + " --allow-cleartext");
  EXPECT_EQ(allowed.status, 0) << allowed.output;
  // Even when allowed, the site password must not be printed.
  EXPECT_EQ(allowed.output.find("S1tepass"), std::string::npos);
}

// One plan moves a QZR camera and an ONVIF camera; the search afterwards finds each MAC at its new
// address.
TEST_F(CamctlMixedTest, APlanReaddressesQzrAndOnvifCamerasTogether) {
  const std::string qzrAddress = daemon_.SpareAddress(0);
  const std::string onvifAddress = onvif_.SpareAddress(1);
  const std::string plan = Plan("mac,ip,mask\n02:51:5A:00:00:00," + qzrAddress +
                                ",255.0.0.0\n00:12:34:00:00:01," + onvifAddress + ",255.0.0.0\n");
  const ToolRun run = Mixed("apply " + plan + Login());
  EXPECT_EQ(run.status, 0) << run.output;
  auto byIp = ByIp();
  EXPECT_EQ(byIp[qzrAddress]["mac"], "02 51 5A 00 00 00");
  EXPECT_EQ(byIp[onvifAddress]["mac"], "00 12 34 00 00 01");
  EXPECT_EQ(byIp[onvifAddress]["protocol"], "onvif");
  // An address change for an ONVIF camera names its mask: the camera tells
  // it only after a login.
  const ToolRun noMask =
      Mixed("configure 00:12:34:00:00:00 --ip " + onvif_.SpareAddress(0) + Login());
  EXPECT_EQ(noMask.status, 1);
  EXPECT_NE(noMask.output.find("(--mask)"), std::string::npos) << noMask.output;
}

// Two ONVIF cameras as the field has them: one lists no user to a caller
// without credentials yet wants a login for everything else, the other does
// not tell its gateway.
class CamctlQuirkTest : public CamctlMixedTest {
protected:
  CamctlQuirkTest()
      : CamctlMixedTest({"--onvif-camera-quirks", "0=open-getusers", "--onvif-camera-quirks",
                         "1=no-gateway-read"}) {}
};

// A wrong password gets camera 0 refused; then each camera is configured by MAC, its digit from
// the loop index, with address, mask and gateway all typed, and both must apply.
TEST_F(CamctlQuirkTest, ConfigureLogsInAndAppliesWhatWasTyped) {
  const ToolRun wrong =
      Mixed("configure 00:12:34:00:00:00 --ip " + onvif_.SpareAddress(0) +
            " --mask 255.0.0.0 --id admin --password-file " + Secret("wrong.pw", "wrong"));
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.output.find("00 12 34 00 00 00  refused"), std::string::npos) << wrong.output;
  for (int camera = 0; camera < 2; ++camera) {
    const std::string next = onvif_.SpareAddress(camera);
    const ToolRun run = Mixed("configure 00:12:34:00:00:0" + std::to_string(camera) + " --ip " +
                              next + " --mask 255.0.0.0 --gateway 127.0.0.1" + Login());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("applied  " + next), std::string::npos) << run.output;
  }
}

// Two ONVIF cameras that show one MAC, as every ONVIF camera behind one link
// does: the MAC is refused with both listed, their address names each.
class CamctlSharedMacTest : public CamctlMixedTest {
protected:
  // --onvif-scope-mac makes both ONVIF cameras report the same MAC.
  CamctlSharedMacTest() : CamctlMixedTest({"--onvif-scope-mac", "00:12:34:00:00:00"}) {}

  // Appends the camera index to a fixed prefix to give the endpoint reference the tests expect for
  // that camera.
  static std::string Endpoint(int camera) {
    return "urn:uuid:717a7200-0000-4000-8000-00123400000" + std::to_string(camera);
  }
};

// The CSV rows for these cameras leave the MAC cell empty and carry the endpoint reference
// instead.
TEST_F(CamctlSharedMacTest, AnAmbiguousMacIsRefusedWithTheCandidatesAndAnAddressNamesOne) {
  // A plan from the search names each by its endpoint reference instead.
  const std::string sheet = Mixed("search --csv").output;
  for (const int camera : {0, 1}) {
    EXPECT_NE(sheet.find("\n," + onvif_.CameraAddress(camera) + ",,,wired,onvif," +
                         Endpoint(camera) + "\n"),
              std::string::npos)
        << sheet;
  }
  const std::string next = onvif_.SpareAddress(1);
  const std::string change = " --ip " + next + " --mask 255.0.0.0" + Login();
  // A shared MAC is refused: each candidate is listed on an indented line with MAC, address and
  // endpoint, the count is given, and nothing is written.
  const ToolRun ambiguous = Mixed("configure 00:12:34:00:00:00" + change);
  EXPECT_EQ(ambiguous.status, 1);
  for (int camera = 0; camera < 2; ++camera) {
    EXPECT_NE(ambiguous.output.find("\n  00 12 34 00 00 00  " + onvif_.CameraAddress(camera) +
                                    "  " + Endpoint(camera)),
              std::string::npos)
        << ambiguous.output;
  }
  EXPECT_NE(ambiguous.output.find("2 cameras answered the search with this MAC"),
            std::string::npos);
  EXPECT_NE(ambiguous.output.find("nothing was written"), std::string::npos);
  // The spare address is missing from a new search, so the refused configure changed no camera.
  EXPECT_EQ(ByIp().count(next), 0U);

  // Naming the camera by its current address picks one, and the change applies.
  const ToolRun byAddress = Mixed("configure " + onvif_.CameraAddress(1) + change);
  EXPECT_EQ(byAddress.status, 0) << byAddress.output;
  EXPECT_NE(byAddress.output.find("applied  " + next), std::string::npos) << byAddress.output;
  auto byIp = ByIp();
  // The endpoint stays with the camera that moved, and camera 0 keeps its old address.
  EXPECT_EQ(byIp[next]["endpoint"], Endpoint(1));
  EXPECT_EQ(byIp[onvif_.CameraAddress(0)]["endpoint"], Endpoint(0));

  // show also accepts an endpoint reference and reports the camera at its new address.
  const auto shown = JsonLines(Mixed("show " + Endpoint(1) + " --json").output);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["ip"], next);
}

// An ONVIF camera that locks every login out after three failures.
class CamctlLockoutTest : public CamctlMixedTest {
protected:
  // Passes the lockout quirk for ONVIF camera 0.
  CamctlLockoutTest() : CamctlMixedTest({"--onvif-camera-quirks", "0=lockout"}) {}
};

TEST_F(CamctlLockoutTest, AWrongPasswordCostsOneFailedLoginARun) {
  // With a new password planned, a refused login is not tried again with
  // it: two wrong runs leave the camera one failure short of its lockout.
  const std::string newPassword =
      " --new-password-file " + Secret("new.pw", "s3cret_9") + " --allow-cleartext";
  // Two wrong runs, each with a new password planned, must each be refused, and the right password
  // must then still log in and apply.
  for (int run = 0; run < 2; ++run) {
    const ToolRun wrong = Mixed("configure 00:12:34:00:00:00" + newPassword +
                                " --id admin --password-file " + Secret("wrong.pw", "wrong"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("refused the administrator ID or password"), std::string::npos)
        << wrong.output;
  }
  const ToolRun right = Mixed("configure 00:12:34:00:00:00" + newPassword + Login());
  EXPECT_EQ(right.status, 0) << right.output;
  EXPECT_NE(right.output.find("00 12 34 00 00 00  applied"), std::string::npos) << right.output;
}

// A refused login is told in the agent's words, which name the lockout,
// not in the wizard's.
TEST_F(CamctlLockoutTest, ALockedOutCameraIsToldWithTheLockoutHint) {
  const std::string configure = "configure 00:12:34:00:00:00 --ip " + onvif_.SpareAddress(0) +
                                " --mask 255.0.0.0 --id admin --password-file ";
  const std::string wrong = Secret("wrong.pw", "wrong");
  // Three wrong logins reach the lockout; the fourth run uses the right password and is still
  // refused.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(Mixed(configure + wrong).status, 1);
  }
  const ToolRun locked = Mixed(configure + folder_ + "/admin.pw");
  EXPECT_EQ(locked.status, 1);
  EXPECT_NE(locked.output.find("refused the administrator ID or password"), std::string::npos)
      << locked.output;
  EXPECT_NE(locked.output.find("locks out after failed logins"), std::string::npos)
      << locked.output;
  // The refusal must be in the agent's words, not the wizard's "Old Password Error".
  EXPECT_EQ(locked.output.find("Old Password Error"), std::string::npos) << locked.output;
}

// A camera that answers SystemReboot with success and does not reboot, and
// one that reboots at its old address.
class CamctlRebootTest : public CamctlMixedTest {
protected:
  CamctlRebootTest()
      : CamctlMixedTest({"--onvif-camera-quirks", "0=reboot-ignored", "--onvif-camera-quirks",
                         "1=address-ignored"}) {}
};

// Each camera is addressed by its current IP, and the refusal must say which step did not take,
// naming the address the camera still answers at.
TEST_F(CamctlRebootTest, ConfigureSaysWhichStepDidNotTake) {
  struct Case {
    int camera;
    std::string said;
  };
  const Case cases[] = {
      {0, "refused  The camera did not reboot: it answered SystemReboot with success "
          "(\"Rebooting\") but still answers at " +
              onvif_.CameraAddress(0)},
      {1, "refused  The camera accepted the new address " + onvif_.SpareAddress(1) +
              " (SetNetworkInterfaces) but still answers at the old one, " +
              onvif_.CameraAddress(1)},
  };
  for (const Case& c : cases) {
    const ToolRun run = Mixed("configure " + onvif_.CameraAddress(c.camera) + " --ip " +
                              onvif_.SpareAddress(c.camera) + " --mask 255.0.0.0" + Login());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
  }
}

} // namespace
