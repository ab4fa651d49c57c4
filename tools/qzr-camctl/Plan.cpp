#include "Plan.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Secrets.h"
#include "device/protocol/MacNotation.h"
#include "text/Utf.h"
#include "wizard/AddressClash.h"

namespace qzr::camctl {
namespace {

using Cells = std::map<std::string, std::string>;

const std::set<std::string> kColumns = {"mac",          "ip",
                                        "mask",         "gateway",
                                        "new_id",       "new_password_file",
                                        "id",           "password_file",
                                        "wlan_mode",    "essid",
                                        "any_network",  "channel",
                                        "wep_key_file", "wep_format"};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw PlanError(where + ": " + what);
}

std::optional<std::u16string> Text(const Cells& cells, const std::string& column) {
  const auto found = cells.find(column);
  if (found == cells.end() || found->second.empty()) {
    return std::nullopt;
  }
  return text::FromUtf8(found->second);
}

std::optional<std::string> Path(const Cells& cells, const std::string& column,
                                const std::filesystem::path& folder) {
  const auto found = cells.find(column);
  if (found == cells.end() || found->second.empty()) {
    return std::nullopt;
  }
  return (folder / found->second).string();
}

bool Flag(const Cells& cells, const std::string& where) {
  const auto value = cells.find("any_network");
  if (value == cells.end() || value->second.empty() || value->second == "false") {
    return false;
  }
  if (value->second != "true") {
    Fail(where, "any_network must be true or false");
  }
  return true;
}

void ReadWireless(const Cells& cells, const std::string& where, PlanRow& row,
                  const std::filesystem::path& folder) {
  WirelessChange& wireless = row.change.wireless;
  if (const auto mode = Text(cells, "wlan_mode")) {
    wireless.mode = ParseWlanMode(text::ToUtf8(*mode));
    if (!wireless.mode) {
      Fail(where, "wlan_mode must be infrastructure, adhoc or 80211adhoc");
    }
  }
  wireless.networkName = Text(cells, "essid");
  if (Flag(cells, where)) {
    if (wireless.networkName) {
      Fail(where, "give essid or any_network, not both");
    }
    wireless.networkName = u"Any";
  }
  wireless.channel = Text(cells, "channel");
  row.wepKeyFile = Path(cells, "wep_key_file", folder);
  const auto format = Text(cells, "wep_format");
  if (row.wepKeyFile.has_value() != format.has_value()) {
    Fail(where, "wep_key_file and wep_format go together");
  }
  if (format) {
    const auto parsed = ParseKeyFormat(text::ToUtf8(*format));
    if (!parsed) {
      Fail(where, "wep_format must be ascii or hex");
    }
    wireless.keyFormat = *parsed;
  }
}

PlanRow ReadRow(const Cells& cells, const std::string& where, const std::filesystem::path& folder) {
  for (const auto& [column, value] : cells) {
    if (kColumns.count(column) == 0) {
      Fail(where, "unknown column \"" + column + "\"");
    }
  }
  PlanRow row;
  row.where = where;
  const auto mac = cells.find("mac");
  const auto parsed = mac != cells.end() ? ParseMac(mac->second) : std::nullopt;
  if (!parsed) {
    Fail(where, "mac must be six hexadecimal pairs, such as 02:51:5A:00:00:07");
  }
  row.change.mac = *parsed;
  row.change.ip = Text(cells, "ip");
  row.change.mask = Text(cells, "mask");
  row.change.gateway = Text(cells, "gateway");
  row.change.newId = Text(cells, "new_id");
  row.id = Text(cells, "id");
  row.passwordFile = Path(cells, "password_file", folder);
  row.newPasswordFile = Path(cells, "new_password_file", folder);
  ReadWireless(cells, where, row, folder);
  return row;
}

// One CSV line split into cells; quoted cells may hold "," and "" for ".
std::optional<std::vector<std::string>> SplitCsv(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  if (quoted) {
    return std::nullopt;
  }
  return cells;
}

std::vector<std::pair<std::string, Cells>> ReadCsv(std::istream& in) {
  std::vector<std::pair<std::string, Cells>> rows;
  std::optional<std::vector<std::string>> header;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::string where = "line " + std::to_string(number);
    auto cells = SplitCsv(line);
    if (!cells || (header && cells->size() != header->size())) {
      Fail(where, "malformed row (its cells do not match the header)");
    }
    if (!header) {
      header = std::move(cells);
      continue;
    }
    Cells row;
    for (size_t i = 0; i < header->size(); ++i) {
      row[(*header)[i]] = (*cells)[i];
    }
    rows.emplace_back(where, std::move(row));
  }
  return rows;
}

std::string CellText(const nlohmann::json& value, const std::string& where) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_number_integer() || value.is_boolean()) {
    return value.dump();
  }
  Fail(where, "values must be texts, whole numbers or true/false");
}

std::vector<std::pair<std::string, Cells>> ReadJson(std::istream& in) {
  const nlohmann::json plan = nlohmann::json::parse(in, nullptr, false);
  if (plan.is_discarded()) {
    Fail("plan", "malformed JSON");
  }
  if (!plan.is_array()) {
    Fail("plan", "a JSON plan must be an array of objects, one a camera");
  }
  std::vector<std::pair<std::string, Cells>> rows;
  for (size_t i = 0; i < plan.size(); ++i) {
    const std::string where = "row " + std::to_string(i + 1);
    if (!plan[i].is_object()) {
      Fail(where, "malformed row (not an object)");
    }
    Cells cells;
    for (const auto& [key, value] : plan[i].items()) {
      cells[key] = CellText(value, where);
    }
    rows.emplace_back(where, std::move(cells));
  }
  return rows;
}

// No camera twice, and no address given to two cameras.
void CheckDistinct(const std::vector<PlanRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const CameraChange& change = rows[i].change;
    for (size_t j = 0; j < i; ++j) {
      const CameraChange& earlier = rows[j].change;
      if (earlier.mac == change.mac) {
        Fail(rows[i].where, "the camera " + protocol::DisplayNotation(change.mac) +
                                " is already planned on " + rows[j].where);
      }
      if (change.ip && earlier.ip && wizard::SameAddress(*change.ip, *earlier.ip)) {
        Fail(rows[i].where, "the address " + text::ToUtf8(*change.ip) +
                                " is already given to the camera on " + rows[j].where);
      }
    }
  }
}

std::u16string ReadSecret(const PlanRow& row, const std::string& path) {
  try {
    return ReadSecretFile(path);
  } catch (const SecretError& error) {
    Fail(row.where, error.what());
  }
}

} // namespace

std::vector<PlanRow> ReadPlan(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    throw PlanError(path + ": cannot be read");
  }
  const bool json = std::filesystem::path(path).extension() == ".json";
  const auto cells = json ? ReadJson(in) : ReadCsv(in);
  if (cells.empty()) {
    throw PlanError(path + ": the plan names no camera");
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::vector<PlanRow> rows;
  for (const auto& [where, row] : cells) {
    rows.push_back(ReadRow(row, where, folder));
  }
  CheckDistinct(rows);
  return rows;
}

void ReadPlanSecrets(std::vector<PlanRow>& rows, const std::optional<std::u16string>& defaultId,
                     const std::function<std::u16string()>& defaultPassword) {
  std::optional<std::u16string> sharedPassword;
  for (PlanRow& row : rows) {
    const auto id = row.id ? row.id : defaultId;
    if (!id) {
      Fail(row.where, "no login: give an id column or --id");
    }
    row.change.login.id = *id;
    if (row.passwordFile) {
      row.change.login.password = ReadSecret(row, *row.passwordFile);
    } else {
      if (!sharedPassword) {
        sharedPassword = defaultPassword();
      }
      row.change.login.password = *sharedPassword;
    }
    if (row.newPasswordFile) {
      row.change.newPassword = ReadSecret(row, *row.newPasswordFile);
    }
    if (row.wepKeyFile) {
      row.change.wireless.newKey = ReadSecret(row, *row.wepKeyFile);
    }
  }
}

} // namespace qzr::camctl
