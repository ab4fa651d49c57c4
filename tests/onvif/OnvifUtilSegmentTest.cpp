// A third-party ONVIF client, onvif-util, against simulated cameras on a
// virtual segment: discovery by multicast, reading and changing the
// network settings and the password, reboots, and our own QZR search
// after it. Needs root; skipped with the reason elsewhere.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "OnvifClient.h"
#include "VirtualSegment.h"
#include "device/NetworkDeviceAgent.h"

extern char** environ;

namespace {

using namespace onvif_test;

const VirtualSegment::Camera kBothFaces = {
    {{0, "10.81.0.21/24"}}, "02:51:5A:81:00:21", "10.81.0.21"};
const VirtualSegment::Camera kOtherMake = {
    {{0, "10.81.0.22/24"}}, "02:51:5A:81:00:22", "10.81.0.22"};

// Runs a program with input on its standard input; its output and errors.
std::string RunProgram(std::vector<std::string> arguments, const std::string& input) {
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  std::string output;
  if (spawned == 0) {
    (void)!write(in[1], input.data(), input.size());
  }
  close(in[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  if (spawned == 0) {
    waitpid(pid, nullptr, 0);
  }
  return output;
}

bool HaveOnvifUtil() {
  return RunProgram({"sh", "-c", "command -v onvif-util"}, "").find("onvif-util") !=
         std::string::npos;
}

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

class OnvifUtilSegmentTest : public testing::Test {
protected:
  void SetUp() override {
    if (const std::string why = VirtualSegment::WhyUnavailable(); !why.empty()) {
      GTEST_SKIP() << "real-segment test skipped: " << why;
    }
    if (!HaveOnvifUtil()) {
      GTEST_SKIP() << "onvif-util (Debian package onvif-tools) is not installed";
    }
    unsetenv("QZR_DISCOVERY");
    segment_ = std::make_unique<VirtualSegment>(std::vector<std::string>{"10.81.0.1/24"});
    segment_->RouteComputerMulticast(0);
    segment_->AddCamera(kBothFaces, {"--onvif", "--onvif-discovery-address", "0.0.0.0"}, true);
    segment_->AddCamera(kOtherMake, {"--onvif-only", "--onvif-discovery-address", "0.0.0.0"}, true);
  }

  // onvif-util in the computer's namespace, with commands on its input.
  std::string OnvifUtil(std::vector<std::string> arguments, const std::string& commands = {}) {
    std::vector<std::string> line = {
        "timeout", "60", "ip", "netns", "exec", segment_->computerNamespace(), "onvif-util"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // onvif-util finds even a named camera by a probe, hears answers for
    // 500 ms and prints nothing when none came; it has then sent the camera
    // nothing, so asking again is safe.
    std::string output;
    for (int attempt = 0; attempt < 3 && output.empty(); ++attempt) {
      output = RunProgram(line, commands);
    }
    return output;
  }

  // A socket in the computer's namespace that hears the discovery group.
  void JoinDiscoveryGroup() {
    VirtualSegment::InsideComputer inside(*segment_);
    announcements_.emplace(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 3702));
    announcements_->socket().set_option(asio::ip::multicast::join_group(
        asio::ip::make_address_v4("239.255.255.250"), asio::ip::make_address_v4("10.81.0.1")));
  }

  bool HelloFrom(const std::string& address) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& message :
           announcements_->Collect(std::chrono::milliseconds(200), std::chrono::seconds(1), 1)) {
        if (Has(message, "discovery/Hello") && Has(message, "//" + address)) {
          return true;
        }
      }
    }
    return false;
  }

  std::unique_ptr<VirtualSegment> segment_;
  std::optional<Listener> announcements_;
};

TEST_F(OnvifUtilSegmentTest, FindsReadsChangesAndRebootsTheCamera) {
  const std::string found = OnvifUtil({"-a"});
  EXPECT_TRUE(Has(found, "Found 2 cameras")) << found;
  EXPECT_TRUE(Has(found, "10.81.0.21 (QZR QZR-5500)")) << found;
  EXPECT_TRUE(Has(found, "10.81.0.22 (QZR QZR-5500)")) << found;

  // A wrong password, on the camera the rest leaves alone: the wrong guesses
  // would delay that camera's next answers beyond onvif-util's patience.
  const std::string wrong = OnvifUtil({"-u", "admin", "-p", "wrong", "10.81.0.22"}, "quit\n");
  EXPECT_FALSE(Has(wrong, "successfully connected")) << wrong;

  // onvif-util asks before it reboots, and keeps signing with the password
  // it started with: the reboot comes before the new password.
  JoinDiscoveryGroup();
  const std::string first =
      OnvifUtil({"-u", "admin", "-p", "admin", "10.81.0.21"},
                "get network\nset default_gateway 10.81.0.1\nreboot\nyes\nquit\n");
  EXPECT_TRUE(Has(first, "successfully connected")) << first;
  EXPECT_TRUE(Has(first, "IP Address: 10.81.0.21")) << first;
  EXPECT_TRUE(Has(first, "Default gateway has been changed")) << first;
  EXPECT_FALSE(Has(first, "ERROR")) << first;
  // Before the reboot the camera still answers: its Hello tells it is back.
  ASSERT_TRUE(HelloFrom("10.81.0.21")) << "back from the reboot";

  const std::string second = OnvifUtil({"-u", "admin", "-p", "admin", "10.81.0.21"},
                                       "get network\nset password newpw1\nquit\n");
  EXPECT_TRUE(Has(second, "Gateway:    10.81.0.1")) << second;
  EXPECT_TRUE(Has(second, "Admin password has been reset")) << second;
  EXPECT_FALSE(Has(second, "ERROR")) << second;

  // Setting the address makes onvif-util reboot the camera itself.
  const std::string third =
      OnvifUtil({"-u", "admin", "-p", "newpw1", "10.81.0.21"}, "set ip_address 10.81.0.31\nquit\n");
  EXPECT_TRUE(Has(third, "IP Address has been changed")) << third;
  segment_->MoveCameraAddress(0, "10.81.0.21/24", "10.81.0.31/24");

  // Our own search lists the camera at its new address, and the new
  // password logs in there.
  VirtualSegment::InsideComputer inside(*segment_);
  std::string error;
  qzr::device::NetworkDeviceAgent agent(qzr::device::DiscoveryTargets(error).value());
  const auto listed = [&] {
    agent.Search();
    for (int i = 0; i < agent.DeviceCount(); ++i) {
      agent.DeviceIndex(i);
      if (agent.DeviceIp() == u"10.81.0.31") {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(Eventually(listed));
  EXPECT_EQ(agent.DeviceCount(), 1) << "the other make speaks ONVIF only";
  EXPECT_EQ(agent.DeviceGateway(), u"10.81.0.1");
  agent.TargetIp(u"10.81.0.31");
  agent.TargetMac(agent.DeviceMac());
  agent.TargetPort(8481);
  ASSERT_EQ(agent.Connect(), 1);
  EXPECT_EQ(agent.Login(u"admin", u"newpw1"), 3);
}

} // namespace
