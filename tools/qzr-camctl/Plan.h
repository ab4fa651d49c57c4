#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraChange.h"

// A plan for many cameras: one camera a row, as CSV with a header line (as
// spreadsheets save it: "," or ";" between cells, quoted cells, a byte-order
// mark and CRLF line ends are all read) or as a JSON array of objects. The columns (keys): the
// camera by exactly one of mac, address (where it answers now) and endpoint (its endpoint
// reference), then ip, mask, gateway, new_id, new_password_file, wlan_mode, essid, any_network,
// channel, wep_key_file, wep_format, and the login: id, password_file; model and protocol (as
// search --csv writes them) are allowed and left unread. A file named in a row is read relative
// to the plan's folder.
namespace qzr::camctl {

struct PlanError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PlanRow {
  std::string where; // "line 3" (CSV: where the row starts) or "row 3" (JSON)
  CameraChange change;
  std::optional<std::u16string> id;
  std::optional<std::string> passwordFile;
  std::optional<std::string> newPasswordFile;
  std::optional<std::string> wepKeyFile;
};

// Reads and checks the plan's form: every row names a camera once, with
// known columns and values; no two rows give one address. Throws PlanError.
std::vector<PlanRow> ReadPlan(const std::string& path);

// Reads every secret file the rows name into their changes. A row without
// its own login takes defaultId and defaultPassword(), which is asked at most
// once. Throws PlanError (naming the row) when a credential is missing or
// cannot be read.
void ReadPlanSecrets(std::vector<PlanRow>& rows, const std::optional<std::u16string>& defaultId,
                     const std::function<std::u16string()>& defaultPassword);

} // namespace qzr::camctl
