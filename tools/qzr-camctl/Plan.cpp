#include "Plan.h"

#include <csv.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "Secrets.h"
#include "text/Utf.h"
#include "wizard/AddressClash.h"

namespace qzr::camctl {
namespace {

using Cells = std::map<std::string, std::string>;

// model and protocol are what search --csv told beside each camera: read as
// columns, never used.
const std::set<std::string> kColumns = {
    "mac",        "address", "endpoint",          "ip",      "mask",
    "gateway",    "new_id",  "new_password_file", "id",      "password_file",
    "wlan_mode",  "essid",   "any_network",       "channel", "wep_key_file",
    "wep_format", "model",   "protocol"};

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

// The one of mac, address and endpoint that the row names its camera by.
CameraName ReadCameraName(const Cells& cells, const std::string& where) {
  const auto mac = Text(cells, "mac");
  const auto address = Text(cells, "address");
  const auto endpoint = Text(cells, "endpoint");
  if (int(mac.has_value()) + int(address.has_value()) + int(endpoint.has_value()) > 1) {
    Fail(where, "name the camera by one of mac, address and endpoint, not several");
  }
  const auto name = ParseCameraName(text::ToUtf8(address    ? *address
                                                 : endpoint ? *endpoint
                                                            : mac.value_or(u"")));
  if (address && (!name || name->kind != CameraName::Kind::Address)) {
    Fail(where, "address must be where the camera answers now, such as 192.168.0.10");
  }
  if (endpoint && (!name || name->kind != CameraName::Kind::Endpoint)) {
    Fail(where, "endpoint must be the camera's endpoint reference, such as urn:uuid:...");
  }
  if (!address && !endpoint && (!name || name->kind != CameraName::Kind::Mac)) {
    Fail(where, "mac must be six hexadecimal pairs, such as 02:51:5A:00:00:07 (or give the "
                "camera's address or endpoint instead)");
  }
  return *name;
}

PlanRow ReadRow(const Cells& cells, const std::string& where, const std::filesystem::path& folder) {
  for (const auto& [column, value] : cells) {
    if (kColumns.count(column) == 0) {
      Fail(where, "unknown column \"" + column + "\"");
    }
  }
  PlanRow row;
  row.where = where;
  row.change.camera = ReadCameraName(cells, where);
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

// A plan as spreadsheets save it: a byte-order mark, CRLF line ends, quoted
// cells (a quote inside one doubled), ";" or "," between cells, empty cells
// at the end of a row. libcsv reads the cells; the plan's own rules (the
// separator, comments, blank lines, line numbers) are kept here.
struct CsvRow {
  int line = 0; // where the row starts
  std::vector<std::string> cells;
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool IsComment(std::string_view line) {
  return !line.empty() && line.front() == '#';
}

// The header line decides: ";" when it separates more names than ",".
unsigned char SeparatorOf(std::string_view header) {
  int commas = 0;
  int semicolons = 0;
  bool quoted = false;
  for (const char c : header) {
    quoted = c == '"' ? !quoted : quoted;
    commas += !quoted && c == ',';
    semicolons += !quoted && c == ';';
  }
  return semicolons > commas ? ';' : ',';
}

class CsvReader {
public:
  explicit CsvReader(unsigned char separator) {
    if (csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) != CSV_SUCCESS) {
      throw PlanError("plan: out of memory");
    }
    csv_set_delim(&parser_, separator);
  }
  ~CsvReader() { csv_free(&parser_); }
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // One line of the file, with its line end. Blank and comment lines
  // between rows are skipped; inside a quoted cell they are its text.
  void Line(std::string_view line, int number) {
    if (!open_) {
      if (IsBlank(line) || IsComment(line)) {
        return;
      }
      open_ = true;
      current_.line = number;
    }
    if (csv_parse(&parser_, line.data(), line.size(), &CsvReader::Cell, &CsvReader::RowEnd, this) !=
        line.size()) {
      Fail("line " + std::to_string(current_.line),
           "malformed row (a quote inside a cell that is not quoted as a whole, or text after "
           "a closing quote)");
    }
  }

  std::vector<CsvRow> Finish() {
    if (csv_fini(&parser_, &CsvReader::Cell, &CsvReader::RowEnd, this) != CSV_SUCCESS) {
      Fail("line " + std::to_string(current_.line), "malformed row (a quote is never closed)");
    }
    return std::move(rows_);
  }

private:
  static void Cell(void* text, size_t size, void* reader) {
    static_cast<CsvReader*>(reader)->current_.cells.emplace_back(static_cast<const char*>(text),
                                                                 size);
  }
  static void RowEnd(int, void* reader) {
    auto* self = static_cast<CsvReader*>(reader);
    self->rows_.push_back(std::move(self->current_));
    self->current_ = {};
    self->open_ = false;
  }

  csv_parser parser_{};
  std::vector<CsvRow> rows_;
  CsvRow current_;
  bool open_ = false;
};

std::vector<CsvRow> SplitCsv(std::string_view text) {
  if (text.starts_with(kUtf8Mark)) {
    text.remove_prefix(kUtf8Mark.size());
  }
  std::optional<CsvReader> reader;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string_view line = text.substr(start, end - start);
    ++number;
    if (!reader && !IsBlank(line) && !IsComment(line)) {
      reader.emplace(SeparatorOf(line));
    }
    if (reader) {
      reader->Line(line, number);
    }
    start = end;
  }
  return reader ? reader->Finish() : std::vector<CsvRow>{};
}

// The header's names; empty names at its end are cells a spreadsheet wrote
// for nothing.
std::vector<std::string> ReadHeader(const CsvRow& header) {
  std::vector<std::string> names = header.cells;
  while (!names.empty() && names.back().empty()) {
    names.pop_back();
  }
  const std::string where = "line " + std::to_string(header.line);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      Fail(where, "column " + std::to_string(i + 1) + " has no name");
    }
    if (kColumns.count(names[i]) == 0) {
      Fail(where, "unknown column \"" + names[i] + "\"");
    }
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), names[i]) !=
        names.begin() + static_cast<std::ptrdiff_t>(i)) {
      Fail(where, "the column \"" + names[i] + "\" is named twice");
    }
  }
  return names;
}

std::vector<std::pair<std::string, Cells>> ReadCsv(std::string_view text) {
  std::vector<CsvRow> rows = SplitCsv(text);
  if (rows.empty()) {
    return {};
  }
  const std::vector<std::string> names = ReadHeader(rows.front());
  std::vector<std::pair<std::string, Cells>> plan;
  for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
    const std::string where = "line " + std::to_string(row->line);
    if (row->cells.size() < names.size()) {
      Fail(where, "malformed row (" + std::to_string(row->cells.size()) +
                      " cells; the header "
                      "names " +
                      std::to_string(names.size()) + " columns)");
    }
    for (size_t i = names.size(); i < row->cells.size(); ++i) {
      if (!row->cells[i].empty()) {
        Fail(where, "malformed row (cell " + std::to_string(i + 1) + ", \"" + row->cells[i] +
                        "\", is under no column of the header)");
      }
    }
    Cells cells;
    for (size_t i = 0; i < names.size(); ++i) {
      cells[names[i]] = row->cells[i];
    }
    plan.emplace_back(where, std::move(cells));
  }
  return plan;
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

std::vector<std::pair<std::string, Cells>> ReadJson(std::string_view text) {
  const nlohmann::json plan = nlohmann::json::parse(text, nullptr, false);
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
      if (SameName(earlier.camera, change.camera)) {
        Fail(rows[i].where,
             "the camera " + NameText(change.camera) + " is already planned on " + rows[j].where);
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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw PlanError(path + ": cannot be read");
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    throw PlanError(path + ": the plan is UTF-16 text; save it as CSV UTF-8");
  }
  const bool json = std::filesystem::path(path).extension() == ".json";
  const auto cells = json ? ReadJson(text) : ReadCsv(text);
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
