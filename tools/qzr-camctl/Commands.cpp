#include "Commands.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

#include "Plan.h"
#include "Report.h"
#include "Secrets.h"
#include "device/protocol/DeviceFacts.h"
#include "device/protocol/MacNotation.h"
#include "text/Utf.h"

namespace qzr::camctl {
namespace {

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

device::AgentSetting Setting() {
  std::string error;
  auto setting = device::AgentSettingFromEnvironment(error);
  if (!setting) {
    throw CommandError(error);
  }
  return std::move(*setting);
}

// An agent over QZR and ONVIF cameras, sharing what setting's search found.
std::unique_ptr<device::MixedDeviceAgent> Agent(const device::AgentSetting& setting) {
  return std::make_unique<device::MixedDeviceAgent>(setting);
}

std::optional<std::u16string> Utf16(const std::optional<std::string>& text) {
  return text ? std::optional(text::FromUtf8(*text)) : std::nullopt;
}

CameraName NameOption(const std::string& text) {
  const auto name = ParseCameraName(text);
  if (!name) {
    throw CommandError("\"" + text +
                       "\" names no camera: give its MAC (six hexadecimal pairs), its address or "
                       "its endpoint reference (urn:uuid:...)");
  }
  return *name;
}

std::u16string Secret(const std::optional<std::string>& file, const std::string& prompt) {
  return file ? ReadSecretFile(*file) : PromptSecret(prompt);
}

Credentials Login(const LoginOptions& options) {
  const std::u16string id = text::FromUtf8(options.id.value_or(""));
  return {id, Secret(options.passwordFile, "Password of " + text::ToUtf8(id))};
}

CameraChange Change(const ConfigureOptions& options) {
  CameraChange change;
  change.camera = NameOption(options.camera);
  change.ip = Utf16(options.ip);
  change.mask = Utf16(options.mask);
  change.gateway = Utf16(options.gateway);
  change.newId = Utf16(options.newId);
  change.login = Login(options.login);
  if (options.newPasswordFile) {
    change.newPassword = ReadSecretFile(*options.newPasswordFile);
  }
  WirelessChange& wireless = change.wireless;
  if (options.wlanMode) {
    wireless.mode = ParseWlanMode(*options.wlanMode);
  }
  wireless.networkName =
      options.anyNetwork ? std::optional<std::u16string>(u"Any") : Utf16(options.essid);
  wireless.channel = Utf16(options.channel);
  if (options.wepKeyFile) {
    wireless.newKey = ReadSecretFile(*options.wepKeyFile);
    wireless.keyFormat = ParseKeyFormat(options.wepFormat.value_or("")).value();
  }
  return change;
}

// Searches, checks everything, then runs the road over the changes.
int RunChanges(const std::vector<CameraChange>& changes, const Road& road,
               const RunOptions& options, bool json, bool pageChecks) {
  const device::AgentSetting setting = Setting();
  const auto searcher = Agent(setting);
  searcher->Search();
  if (const std::string refusal = CheckBeforeWriting(*searcher, changes, options, pageChecks);
      !refusal.empty()) {
    throw CommandError(refusal + " [nothing was written]");
  }
  const auto progress = MakeProgress(std::cerr, isatty(STDERR_FILENO) != 0);
  const auto results = Run(
      *searcher, [&]() -> std::unique_ptr<device::DeviceAgent> { return Agent(setting); }, changes,
      road, options, *progress);
  PrintResults(std::cout, results, json);
  const bool allGood = std::all_of(results.begin(), results.end(),
                                   [](const CameraResult& r) { return Succeeded(r.outcome); });
  return allGood ? 0 : 1;
}

// The configure road, or with check its reading alone.
Road ConfigureRoad(bool check) {
  return check ? Road(CheckCamera) : Road(ConfigureCamera);
}

// Turns the errors of a command into a message and exit status 1.
template <typename Body> int Guarded(Body body) {
  try {
    return body();
  } catch (const std::runtime_error& error) {
    std::cerr << "qzr-camctl: " << error.what() << "\n";
    return 1;
  }
}

// What a search tells; blank for what an ONVIF camera's answer does not.
nlohmann::ordered_json Described(const device::FoundCamera& camera) {
  const bool onvif = camera.protocol == device::DeviceProtocol::Onvif;
  auto known = [&](const asio::ip::address_v4& address) {
    return onvif ? std::string() : address.to_string();
  };
  return {{"mac", camera.mac == protocol::Mac{} ? "" : protocol::DisplayNotation(camera.mac)},
          {"ip", camera.address.to_string()},
          {"mask", known(camera.mask)},
          {"gateway", known(camera.gateway)},
          {"model", protocol::IsWirelessModel(camera.deviceType) ? "wireless" : "wired"},
          {"device_type", camera.deviceType},
          {"protocol", onvif ? "onvif" : "qzr"},
          {"endpoint", camera.endpointReference}};
}

// The settings a camera shows without a login.
nlohmann::ordered_json Settings(device::DeviceAgent& agent, const device::FoundCamera& found) {
  nlohmann::ordered_json settings = Described(found);
  PointAt(agent, found);
  if (agent.Connect() == device::kConnectFailed) {
    settings["answers_at_address"] = false;
    return settings;
  }
  settings["answers_at_address"] = true;
  // Everything else the camera tells only after a login (an ONVIF camera
  // its administrator ID too).
  if (const std::u16string id = agent.GetStrParam(u"SysAdminID"); !id.empty()) {
    settings["admin_id"] = text::ToUtf8(id);
  }
  return settings;
}

// A cell as spreadsheets read it: quoted when it holds a separator, a quote
// or a line end, a quote inside doubled.
std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",;\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  return quoted + "\"";
}

// Whether the MAC names this camera alone: known, and shown by no other
// camera (ONVIF cameras behind one link all show the link's).
bool NamedByMac(const device::FoundCamera& camera, const std::vector<device::FoundCamera>& found) {
  return camera.mac != protocol::Mac{} &&
         std::count_if(found.begin(), found.end(), [&](const device::FoundCamera& other) {
           return other.mac == camera.mac;
         }) == 1;
}

// The search as a plan for apply: each camera by its MAC where that names it
// alone, else by its endpoint reference (a row names its camera once); its
// current settings in the columns apply writes from, model and protocol as
// notes. A row left as it is changes nothing; the installer types the new
// addresses over ip.
void PrintCsvPlan(std::ostream& out, const std::vector<device::FoundCamera>& found) {
  const std::vector<std::string> columns = {"mac",   "ip",       "mask",    "gateway",
                                            "model", "protocol", "endpoint"};
  auto line = [&](const std::vector<std::string>& cells) {
    std::string separator;
    for (const std::string& cell : cells) {
      out << separator << CsvCell(cell);
      separator = ",";
    }
    out << "\n";
  };
  line(columns);
  for (const auto& camera : found) {
    auto described = Described(camera);
    if (NamedByMac(camera, found) || camera.endpointReference.empty()) {
      described["endpoint"] = "";
    } else {
      described["mac"] = "";
    }
    std::vector<std::string> cells;
    for (const std::string& column : columns) {
      cells.push_back(described[column].get<std::string>());
    }
    line(cells);
  }
}

} // namespace

int SearchCommand(SearchFormat format) {
  return Guarded([&] {
    const auto agent = Agent(Setting());
    agent->Search();
    if (format == SearchFormat::Csv) {
      PrintCsvPlan(std::cout, agent->found());
      return 0;
    }
    for (const auto& camera : agent->found()) {
      const auto described = Described(camera);
      if (format == SearchFormat::Json) {
        std::cout << described.dump() << "\n";
      } else {
        std::cout << described["mac"].get<std::string>() << "  "
                  << described["ip"].get<std::string>() << "  "
                  << described["mask"].get<std::string>() << "  "
                  << described["gateway"].get<std::string>() << "  "
                  << described["model"].get<std::string>() << "  "
                  << described["protocol"].get<std::string>()
                  << (camera.endpointReference.empty() ? "" : "  " + camera.endpointReference)
                  << "\n";
      }
    }
    return 0;
  });
}

int ShowCommand(const std::string& camera, bool json) {
  return Guarded([&] {
    const CameraName name = NameOption(camera);
    const auto agent = Agent(Setting());
    agent->Search();
    const NameMatch match = FindNamed(agent->found(), name);
    if (match.camera == nullptr) {
      throw CommandError(match.refusal);
    }
    const auto settings = Settings(*agent, *match.camera);
    if (json) {
      std::cout << settings.dump() << "\n";
      return 0;
    }
    for (const auto& [key, value] : settings.items()) {
      std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump())
                << "\n";
    }
    return 0;
  });
}

int ConfigureCommand(const ConfigureOptions& options) {
  return Guarded([&] {
    return RunChanges({Change(options)}, ConfigureRoad(options.check), options.run, options.json,
                      true);
  });
}

int RepairCommand(const ConfigureOptions& options) {
  return Guarded([&] {
    return RunChanges({Change(options)}, RepairCamera, options.run, options.json, false);
  });
}

int ApplyCommand(const ApplyOptions& options) {
  return Guarded([&] {
    std::vector<PlanRow> rows = ReadPlan(options.plan);
    ReadPlanSecrets(rows, Utf16(options.login.id), [&] {
      return Secret(options.login.passwordFile, "Password of the cameras without password_file");
    });
    std::vector<CameraChange> changes;
    for (const PlanRow& row : rows) {
      changes.push_back(row.change);
    }
    return RunChanges(changes, ConfigureRoad(options.check), options.run, options.json, true);
  });
}

} // namespace qzr::camctl
