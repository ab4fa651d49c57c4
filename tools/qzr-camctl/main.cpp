// qzr-camctl: the wizard's command-line twin. It finds cameras, shows their
// settings, and configures or repairs one camera or a plan of many, with the
// wizard's agent, page checks and apply sequence. Passwords and keys are read
// from files, standard input or a prompt, never from the command line.
#include <CLI/CLI.hpp>

#include "Commands.h"

namespace {

using namespace qzr::camctl;

// Footer of the top-level help, telling where the search and every camera lookup look.
constexpr const char* kDiscoveryNote =
    "QZR cameras and ONVIF cameras are searched together: through QZR_DISCOVERY=address:port "
    "when it is set (ONVIF probes then go to QZR_ONVIF_DISCOVERY=address:port, or else to that "
    "address at port 3702), else through the broadcast address and the WS-Discovery group out "
    "of every IPv4 interface.";

// Footer of apply's help: it documents the plan columns, which apply's option list cannot show.
// The leading line end sets it apart from that list.
constexpr const char* kPlanHelp = R"(
A plan names one camera a row, as CSV with a header line or as a JSON array
of objects (a file ending in .json). "qzr-camctl search --csv > site.csv"
writes the cameras found as such a plan, one row each (mac, ip, mask,
gateway, model, protocol, endpoint): type the new addresses over ip and
apply it.

Columns or keys:
  mac                 the camera, e.g. 02:51:5A:00:00:07; or instead:
  address             the address the camera answers at now, or
  endpoint            its endpoint reference, e.g. urn:uuid:... (ONVIF)
  ip, mask, gateway   the new fixed address settings
  new_id              a new administrator ID
  new_password_file   a file holding a new administrator password
  wlan_mode           infrastructure | adhoc | 80211adhoc (wireless model)
  essid, any_network  the network name, or any_network=true
  channel             1 to 14
  wep_key_file        a file holding a new WEP key
  wep_format          ascii | hex: the format of that key
  id, password_file   this camera's login (else --id and --password-file)
  model, protocol     what search told; apply does not read them

Files are read relative to the plan and must be their owner's alone
(chmod 600). A row names its camera by exactly one of mac, address and
endpoint. A plan that names a camera twice or by a name that several
cameras answer to, gives one address to two cameras, names a camera that
does not answer or holds a value the wizard refuses is refused before any
camera is touched. Run it again: cameras already as planned are
reported unchanged. With --check the same checks and logins run, then each
camera's settings that would change are told, field by field, and nothing is
written.)";

// A camera by its MAC, its address or its endpoint reference.
void AddCameraName(CLI::App& command, std::string& camera) {
  // Positional and required, so show, configure and repair fail at parse time without a camera.
  // The parser keeps one string whichever of the three forms is typed.
  command
      .add_option("CAMERA", camera,
                  "the camera: its MAC (02:51:5A:00:00:07), the address it answers at, or its "
                  "endpoint reference (urn:uuid:..., told by search); a name that several "
                  "cameras answer to is refused with them listed")
      ->required();
}

// idRequired is false only for apply, whose plan rows may carry their own id. There is
// deliberately no option taking a password itself, only a file or the prompt.
void AddLogin(CLI::App& command, LoginOptions& login, bool idRequired) {
  auto* id = command.add_option("--id", login.id, "administrator ID to log in with");
  if (idRequired) {
    id->required();
  }
  command.add_option("--password-file", login.passwordFile,
                     "file holding the administrator password (- for standard input); "
                     "without it the password is asked for on the terminal");
}

// repair passes required as true, so all three settings must be given together; configure leaves
// each one optional.
void AddAddress(CLI::App& command, ConfigureOptions& options, bool required) {
  auto* ip = command.add_option("--ip", options.ip, "new IP address");
  auto* mask = command.add_option("--mask", options.mask, "new subnet mask");
  auto* gateway = command.add_option("--gateway", options.gateway, "new default gateway");
  if (required) {
    ip->required();
    mask->required();
    gateway->required();
  }
}

// Used by configure, repair and apply. --json is bound to the caller's own flag, not to
// RunOptions.
void AddRun(CLI::App& command, RunOptions& run, bool& json) {
  command.add_flag("--force", run.force,
                   "take an address that another camera answers at all the same");
  command.add_flag("--json", json, "one JSON object per camera");
  command.add_flag("--allow-cleartext", run.allowCleartext,
                   "write a new password or key to a camera that offers no encrypted connection "
                   "(an ONVIF camera without HTTPS), where it crosses the network in clear");
}

// Only configure and apply add this flag; repair parses no --check.
void AddCheck(CLI::App& command, bool& check) {
  command.add_flag("--check", check,
                   "search, check, log in and read the cameras' settings, then tell what would "
                   "change, field by field (a password only that it would); write nothing");
}

// --any-network and --essid exclude each other. --wep-key-file and --wep-format need each other,
// so a key is never given without its format, nor a format without a key. The mode and format are
// limited to the listed words at parse time.
CLI::App* AddConfigure(CLI::App& app, ConfigureOptions& options) {
  auto* command = app.add_subcommand(
      "configure", "check, write and restart one camera as the wizard does, then confirm by a "
                   "new search that it answers at its new address");
  AddCameraName(*command, options.camera);
  AddAddress(*command, options, false);
  command->add_option("--new-id", options.newId, "new administrator ID");
  command->add_option("--new-password-file", options.newPasswordFile,
                      "file holding the new administrator password");
  command->add_option("--wlan-mode", options.wlanMode, "connection mode (wireless model)")
      ->check(CLI::IsMember({"infrastructure", "adhoc", "80211adhoc"}));
  auto* essid = command->add_option("--essid", options.essid, "network name (ESS-ID)");
  command->add_flag("--any-network", options.anyNetwork, "join any network")->excludes(essid);
  command->add_option("--channel", options.channel, "wireless channel, 1 to 14");
  auto* keyFile =
      command->add_option("--wep-key-file", options.wepKeyFile, "file holding a new WEP key");
  auto* format = command->add_option("--wep-format", options.wepFormat, "format of the WEP key")
                     ->check(CLI::IsMember({"ascii", "hex"}));
  keyFile->needs(format);
  format->needs(keyFile);
  AddLogin(*command, options.login, true);
  AddRun(*command, options.run, options.json);
  AddCheck(*command, options.check);
  return command;
}

// repair takes only the three address settings, all required, and the login. It has none of
// configure's ID, password or wireless options and no --check.
CLI::App* AddRepair(CLI::App& app, ConfigureOptions& options) {
  auto* command = app.add_subcommand(
      "repair", "give a camera that does not answer at its address new network settings, "
                "reaching it by its MAC (the repair road)");
  AddCameraName(*command, options.camera);
  AddAddress(*command, options, true);
  AddLogin(*command, options.login, true);
  AddRun(*command, options.run, options.json);
  return command;
}

// The plan must be an existing file before any command runs. --parallel is limited to 1 to 64, and
// its help shows the default already held in RunOptions.
CLI::App* AddApply(CLI::App& app, ApplyOptions& options) {
  auto* command = app.add_subcommand("apply", "configure every camera of a plan, several at once");
  command->footer(kPlanHelp);
  command->add_option("PLAN", options.plan, "the plan, CSV or JSON")
      ->required()
      ->check(CLI::ExistingFile);
  AddLogin(*command, options.login, false);
  command->add_option("--parallel", options.run.parallel, "cameras configured at once")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  AddRun(*command, options.run, options.json);
  AddCheck(*command, options.check);
  return command;
}

} // namespace

// Parses once, then hands off to one command function, whose return value becomes the exit code.
int main(int argc, char** argv) {
  CLI::App app("qzr-camctl: set up QZR-5500 cameras from a shell", "qzr-camctl");
  app.footer(kDiscoveryNote);
  // Exactly one subcommand: giving none or two is a parse error, which ends with exit code 2.
  app.require_subcommand(1);

  // QZR_VERSION has to be defined as a string literal at build time, since it is pasted onto the
  // adjacent literal.
  app.set_version_flag("--version", "qzr-camctl " QZR_VERSION, "print the version and exit");

  // search and show both bind json. Only one subcommand is parsed, so only one of them can set it.
  bool json = false;
  bool csv = false;
  auto* search = app.add_subcommand("search", "list the cameras that answer: MAC, IP address, "
                                              "subnet mask, gateway, model, protocol and an "
                                              "ONVIF camera's endpoint reference");
  auto* searchJson = search->add_flag("--json", json, "one JSON object per camera");
  // --csv and --json exclude each other; with neither, the listing is plain.
  search
      ->add_flag("--csv", csv,
                 "a plan for apply, as CSV with a header line: the cameras' current settings, "
                 "to be changed where they are to change")
      ->excludes(searchJson);

  std::string camera;
  auto* show = app.add_subcommand("show", "a camera's settings that need no login");
  AddCameraName(*show, camera);
  show->add_flag("--json", json, "as one JSON object");

  // configure and repair each bind their own ConfigureOptions; only the one whose subcommand is
  // parsed gets filled.
  ConfigureOptions configure;
  const auto* configureCommand = AddConfigure(app, configure);
  ConfigureOptions repair;
  const auto* repairCommand = AddRepair(app, repair);
  ApplyOptions apply;
  AddApply(app, apply);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help, the version or the error. It returns 0 for --help and --version,
    // so those exit 0, while any real parse error exits 2.
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (search->parsed()) {
    // The ternary tests csv first; since the two flags exclude each other, at most one is set
    // anyway.
    return SearchCommand(csv ? SearchFormat::Csv : json ? SearchFormat::Json : SearchFormat::Plain);
  }
  if (show->parsed()) {
    return ShowCommand(camera, json);
  }
  if (configureCommand->parsed()) {
    return ConfigureCommand(configure);
  }
  if (repairCommand->parsed()) {
    return RepairCommand(repair);
  }
  // Reached only for apply: exactly one subcommand was parsed, and the other four were ruled out
  // above.
  return ApplyCommand(apply);
}
