#pragma once

#include <optional>
#include <string>

#include "Run.h"

// The commands of qzr-camctl, once their options are parsed. Each returns
// the exit status: 0 when every camera ended applied or unchanged.
namespace qzr::camctl {

struct LoginOptions {
  std::optional<std::string> id;
  std::optional<std::string> passwordFile; // "-": standard input; none: a prompt
};

struct ConfigureOptions {
  std::string camera; // its MAC, address or endpoint reference
  std::optional<std::string> ip, mask, gateway, newId, newPasswordFile;
  std::optional<std::string> wlanMode, essid, channel, wepKeyFile, wepFormat;
  bool anyNetwork = false;
  LoginOptions login;
  RunOptions run;
  bool json = false;
  bool check = false; // tell what would change; write nothing
};

struct ApplyOptions {
  std::string plan;
  LoginOptions login;
  RunOptions run;
  bool json = false;
  bool check = false;
};

enum class SearchFormat { Plain, Json, Csv };

int SearchCommand(SearchFormat format);
int ShowCommand(const std::string& camera, bool json);
int ConfigureCommand(const ConfigureOptions& options);
int RepairCommand(const ConfigureOptions& options);
int ApplyCommand(const ApplyOptions& options);

} // namespace qzr::camctl
