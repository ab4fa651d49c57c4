// The cameras' settings files: written safely, read strictly, and a file that
// cannot be read locks its camera instead of resetting it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "Camera.h"
#include "Factory.h"
#include "StateDir.h"
#include "TestFactory.h"
#include "device/protocol/Login.h"

namespace {

using namespace qzr::camd;
namespace fs = std::filesystem;

class StateDirTest : public testing::Test {
protected:
  StateDirTest() {
    char pattern[] = "/tmp/qzr-state-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    factory_ = FactoryCamera(TestFactory("admin"), 3, "127.0.0.23");
  }
  ~StateDirTest() override { fs::remove_all(folder_); }

  std::string Path() const { return SettingsPath(folder_, factory_.mac); }
  static mode_t Mode(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string folder_;
  CameraSettings factory_;
};

TEST_F(StateDirTest, TheFolderIsTheServicesAloneOrRefused) {
  constexpr uid_t kOtherUser = 65534;
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* refusal; // nothing: taken, with mode 0700
  } cases[] = {
      {"made fresh", [](const std::string&) {}, nullptr},
      {"readable by others: narrowed",
       [](const std::string& path) {
         fs::create_directory(path);
         chmod(path.c_str(), 0755);
       },
       nullptr},
      {"writable by others",
       [](const std::string& path) {
         fs::create_directory(path);
         chmod(path.c_str(), 0777);
       },
       "may be written by other users"},
      {"writable by the group",
       [](const std::string& path) {
         fs::create_directory(path);
         chmod(path.c_str(), 0770);
       },
       "may be written by other users"},
      {"another user's",
       [root](const std::string& path) {
         fs::create_directory(path);
         chmod(path.c_str(), 0700);
         if (root) {
           ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
         }
       },
       "belongs to user"},
      {"a link to a folder",
       [this](const std::string& path) {
         fs::create_directory(folder_ + "/real");
         chmod((folder_ + "/real").c_str(), 0700);
         fs::create_directory_symlink(folder_ + "/real", path);
       },
       "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && std::string_view(c.name) == "another user's") {
      std::cout << "[ SKIPPED  ] " << c.name << ": making another user's folder needs root\n";
      continue;
    }
    const std::string path = folder_ + "/state";
    fs::remove_all(path);
    fs::remove_all(folder_ + "/real");
    c.plant(path);
    std::string error;
    EXPECT_EQ(PrepareStateDir(path, error), c.refusal == nullptr) << error;
    if (c.refusal == nullptr) {
      EXPECT_EQ(Mode(path), 0700U);
    } else {
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
  }
}

TEST_F(StateDirTest, WritingReplacesTheFileAndNeverFollowsALink) {
  const std::string target = folder_ + "/elsewhere";
  std::ofstream(target) << "keep me\n";
  ASSERT_EQ(symlink(target.c_str(), Path().c_str()), 0); // a planted link
  std::ofstream(Path() + ".new") << "stale\n";           // an old loose temporary
  chmod((Path() + ".new").c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomically(Path(), SettingsText(factory_)));
  EXPECT_EQ(Read(target), "keep me\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path())));
  EXPECT_EQ(Mode(Path()), 0600U);
  EXPECT_EQ(Read(Path()), SettingsText(factory_));
  for (const auto& entry : fs::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << "left behind";
  }
}

TEST_F(StateDirTest, AFileThatCannotBeUsedLocksTheCameraInsteadOfResettingIt) {
  CameraSettings moved = factory_;
  moved.address = "127.0.0.99";
  moved.adminId = "installer";
  const std::string good = SettingsText(moved);
  const std::string target = folder_ + "/elsewhere";
  std::ofstream(target) << good;
  // The good text with one line put in place of another.
  const auto replaced = [&](const std::string& line, const std::string& by) {
    std::string text = good;
    text.replace(text.find(line), line.size(), by);
    return text;
  };
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
    const char* reason; // in the log; nothing: not locked
    const char* address;
  } cases[] = {
      {"no file yet", [](const std::string&) {}, nullptr, "127.0.0.23"},
      {"a good file", [&](const std::string& path) { std::ofstream(path) << good; }, nullptr,
       "127.0.0.99"},
      {"truncated",
       [&](const std::string& path) { std::ofstream(path) << good.substr(0, good.find("wlan_")); },
       "the key wlan_mode is missing", "127.0.0.23"},
      {"malformed address",
       [&](const std::string& path) {
         std::ofstream(path) << replaced("127.0.0.99", "127.0.0.099");
       },
       "would refuse", "127.0.0.23"},
      {"a repeated key in place of a missing one",
       [&](const std::string& path) {
         std::ofstream(path) << replaced("admin_id=installer", "address=127.0.0.99");
       },
       "the key address appears twice", "127.0.0.23"},
      {"a missing key",
       [&](const std::string& path) {
         std::ofstream(path) << replaced("admin_id=installer\n", "");
       },
       "the key admin_id is missing", "127.0.0.23"},
      {"a link", [&](const std::string& path) { symlink(target.c_str(), path.c_str()); }, "a link",
       "127.0.0.23"},
      {"a folder", [](const std::string& path) { fs::create_directory(path); },
       "not a regular file", "127.0.0.23"},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       "not a regular file", "127.0.0.23"},
      {"another user's file",
       [&](const std::string& path) {
         std::ofstream(path) << good;
         if (root) {
           ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
         }
       },
       "belongs to user", "127.0.0.23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && std::string_view(c.name) == "another user's file") {
      std::cout << "[ SKIPPED  ] " << c.name << ": making another user's file needs root\n";
      continue;
    }
    fs::remove_all(Path());
    c.plant(Path());
    testing::internal::CaptureStderr();
    const StartingCamera start = LoadCamera(folder_, factory_);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(start.locked, c.reason != nullptr);
    EXPECT_EQ(start.settings.address, c.address);
    EXPECT_EQ(start.settings.mac, factory_.mac);
    if (c.reason != nullptr) {
      EXPECT_NE(log.find("is locked"), std::string::npos) << log;
      EXPECT_NE(log.find(c.reason), std::string::npos) << log;
      // Not the factory login either: no login at all.
      const Camera camera(start.settings, start.locked);
      Session session;
      qzr::protocol::AgentLogin login("admin", camera.settings().mac);
      EXPECT_EQ(camera.Handle(*login.Start(1, "admin"), session).reply.Status(),
                qzr::protocol::StatusCode::Locked);
    }
  }
}

} // namespace
