#pragma once

#include <map>
#include <string>

#include "Factory.h"
#include "device/protocol/Auth.h"

// Factory settings for cameras made in a test, with the administrator's
// password registered at the least cost the agent accepts. A registration
// runs the key stretching, slow by design, so each password is registered
// once per test program.
inline qzr::camd::Factory TestFactory(const std::string& password,
                                      const std::string& adminId = "admin") {
  static std::map<std::string, qzr::protocol::auth::Credential> registered;
  auto found = registered.find(password);
  if (found == registered.end()) {
    qzr::protocol::auth::Initialise();
    found = registered
                .emplace(password, *qzr::protocol::auth::RegisterLocally(
                                       password, qzr::protocol::auth::kMinimumCost))
                .first;
  }
  qzr::camd::Factory factory;
  factory.adminId = adminId;
  factory.adminCredential = found->second;
  return factory;
}
