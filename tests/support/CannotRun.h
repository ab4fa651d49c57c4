#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

// Whether the suite runs in continuous integration (CI set, as CI services
// set it), where a test that cannot run must fail: a skip would pass unseen.
inline bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string_view(ci) != "false";
}

// Leaves a test that cannot run here: skipped with the reason, or failed with
// it under CI. In SetUp it also keeps the test's body from running.
#define QZR_CANNOT_RUN(reason)                                                                     \
  do {                                                                                             \
    if (RunningUnderCi()) {                                                                        \
      GTEST_FAIL() << "cannot run under CI: " << (reason);                                         \
    }                                                                                              \
    GTEST_SKIP() << (reason);                                                                      \
  } while (false)
