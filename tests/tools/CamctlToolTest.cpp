// qzr-camctl against a real qzr-camd on loopback.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "DaemonProcess.h"

namespace {

struct ToolRun {
  int status;
  std::string output;
};

ToolRun Camctl(const std::string& discovery, const std::string& arguments) {
  const std::string command =
      "QZR_DISCOVERY=" + discovery + " " + QZR_CAMCTL + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, n);
  }
  return {WEXITSTATUS(pclose(pipe)), output};
}

TEST(CamctlToolTest, SearchListsTheCamerasOfARunningDaemon) {
  DaemonProcess::Options options;
  options.cameras = 2;
  DaemonProcess daemon(options);
  const std::string discovery = daemon.Target().route.to.address().to_string() + ":8480";
  const ToolRun plain = Camctl(discovery, "search");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.output, "02 51 5A 00 00 00  " + daemon.CameraAddress(0) +
                              "  255.0.0.0  127.0.0.1  wired\n"
                              "02 51 5A 00 00 01  " +
                              daemon.CameraAddress(1) + "  255.0.0.0  127.0.0.1  wireless\n");
  const ToolRun json = Camctl(discovery, "search --json");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.output.find("{\"mac\": \"02 51 5A 00 00 01\", \"ip\": \"" +
                             daemon.CameraAddress(1) + "\""),
            std::string::npos);
}

TEST(CamctlToolTest, AnUnusableTargetIsAClearError) {
  const ToolRun run = Camctl("nowhere", "search");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("QZR_DISCOVERY must be address:port"), std::string::npos);
  EXPECT_EQ(Camctl("127.0.0.1:1", "frobnicate").status, 2);
}

} // namespace
