// qzr-camd killed inside the save of a camera's settings, at each of its
// steps, by strace's fault injection on the save's system calls, and started
// again on the same state folder: the camera must come back with exactly the
// settings it had before the apply when the kill came before the rename, and
// exactly the new ones after it; never locked, never with the factory ones.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "DaemonProcess.h"
#include "device/NetworkDeviceAgent.h"
#include "support/CannotRun.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

using qzr::device::NetworkDeviceAgent;

struct KillPoint {
  const char* name;
  const char* syscalls; // strace's set: the call is stopped on entry, before it runs
  int occurrence;       // which call of the set since strace attached
  bool renamed;         // whether the new file has replaced the old one by then
};

void PrintTo(const KillPoint& point, std::ostream* out) {
  *out << point.name;
}

const KillPoint kKillPoints[] = {
    {"BeforeTheTemporaryFileIsWritten", "write", 1, false},
    {"AfterTheTemporaryFileIsWrittenBeforeItsFsync", "fsync,fdatasync", 1, false},
    {"AfterTheFsyncBeforeTheRename", "rename,renameat,renameat2", 1, false},
    {"AfterTheRenameBeforeTheFoldersFsync", "fsync,fdatasync", 2, true},
    {"AfterTheSaveBeforeTheAnswer", "sendmsg,sendto,writev", 1, true},
};

// strace attached to a running process, killing it on entry to one call.
class KillingTracer {
public:
  KillingTracer(pid_t target, const KillPoint& point) : target_(target) {
    std::vector<std::string> arguments = {
        "strace",
        "-f",
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "inject=" + std::string(point.syscalls) +
            ":signal=KILL:when=" + std::to_string(point.occurrence),
        "-p",
        std::to_string(target)};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
  }
  ~KillingTracer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM); // detaches when the kill never came
      waitpid(pid_, nullptr, 0);
    }
  }
  KillingTracer(const KillingTracer&) = delete;
  KillingTracer& operator=(const KillingTracer&) = delete;

  // Waits until strace traces the target; false when it could not attach.
  bool Attach() const {
    return pid_ > 0 && WaitUntil([this] { return TracerOfTarget() == pid_; });
  }

private:
  pid_t TracerOfTarget() const {
    std::ifstream status("/proc/" + std::to_string(target_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("TracerPid:", 0) == 0) {
        return std::stoi(line.substr(10));
      }
    }
    return 0;
  }

  pid_t target_;
  pid_t pid_ = -1;
};

std::u16string U(const std::string& text) {
  return {text.begin(), text.end()};
}

// What the test gives the camera, and what it must find again.
struct Settings {
  std::string adminId;
  std::string address;
};

class SaveKillTest : public testing::TestWithParam<KillPoint> {
protected:
  void SetUp() override {
    if (system("strace -V >/dev/null 2>&1") != 0) {
      QZR_CANNOT_RUN("strace is not installed");
    }
  }

  // Searches and logs into the one camera, which must be at the address.
  void LogIn(NetworkDeviceAgent& agent, const Settings& current) {
    agent.Search();
    ASSERT_EQ(agent.DeviceCount(), 1);
    agent.DeviceIndex(0);
    ASSERT_EQ(agent.DeviceIp(), U(current.address))
        << "the camera is not where the settings it should have put it";
    agent.TargetIp(agent.DeviceIp());
    agent.TargetMac(agent.DeviceMac());
    agent.TargetPort(8481);
    ASSERT_EQ(agent.Connect(), 1);
    ASSERT_EQ(agent.Login(U(current.adminId), u"admin"), 3);
  }

  void Stage(NetworkDeviceAgent& agent, const Settings& next) {
    ASSERT_TRUE(agent.SetParam(u"SysAdminID", U(next.adminId)));
    ASSERT_TRUE(agent.SetParam(u"SysIPAddress", U(next.address)));
  }

  DaemonProcess daemon_{DaemonProcess::Options{1, {}, false}};
  const Settings factory_{"admin", daemon_.CameraAddress(0)};
  const Settings before_{"before", daemon_.SpareAddress(1)};
  const Settings after_{"after", daemon_.SpareAddress(2)};
};

TEST_P(SaveKillTest, TheCameraComesBackWithTheOldOrTheNewSettings) {
  const KillPoint& point = GetParam();
  // Settings of its own first, so that a camera reset to the factory ones
  // cannot pass for one that kept them.
  NetworkDeviceAgent agent({daemon_.Target()});
  ASSERT_NO_FATAL_FAILURE(LogIn(agent, factory_));
  ASSERT_NO_FATAL_FAILURE(Stage(agent, before_));
  ASSERT_TRUE(agent.Restart(1, 0));
  ASSERT_TRUE(AwaitCameraAt(before_.address));

  ASSERT_NO_FATAL_FAILURE(LogIn(agent, before_));
  ASSERT_NO_FATAL_FAILURE(Stage(agent, after_));
  {
    const KillingTracer tracer(daemon_.pid(), point);
    if (!tracer.Attach()) {
      QZR_CANNOT_RUN("strace cannot attach to qzr-camd here (ptrace not permitted)");
    }
    auto restart = std::async(std::launch::async, [&] { return agent.Restart(1, 0); });
    EXPECT_TRUE(WaitUntil([&] { return daemon_.Ended(); }))
        << "the kill never came: the save made no call #" << point.occurrence << " of "
        << point.syscalls;
    daemon_.Kill();
    daemon_.Start();
    restart.wait();
  }

  const Settings& expected = point.renamed ? after_ : before_;
  NetworkDeviceAgent fresh({daemon_.Target()});
  ASSERT_NO_FATAL_FAILURE(LogIn(fresh, expected)); // neither locked nor factory
  EXPECT_EQ(fresh.GetStrParam(u"SysAdminID"), U(expected.adminId));
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, SaveKillTest, testing::ValuesIn(kKillPoints),
                         [](const testing::TestParamInfo<KillPoint>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
