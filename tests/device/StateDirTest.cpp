// The cameras' settings files: written safely, read strictly, and a file that
// cannot be read locks its camera instead of resetting it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
    // mkdtemp replaces the XXXXXX in place, giving each test its own new folder, which the
    // destructor then removes with everything in it.
    char pattern[] = "/tmp/qzr-state-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    factory_ = FactoryCamera(TestFactory("admin"), 3, "127.0.0.23");
  }
  ~StateDirTest() override { fs::remove_all(folder_); }

  std::string Path() const { return SettingsPath(folder_, factory_.mac); }
  // lstat reports a link itself rather than what it points to; the mask keeps the permission bits
  // along with setuid, setgid and sticky.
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

TEST_F(StateDirTest, TheFolderIsTheServicesAlone) {
  const std::string fresh = folder_ + "/state";
  std::string error;
  ASSERT_TRUE(PrepareStateDir(fresh, error)) << error;
  EXPECT_EQ(Mode(fresh), 0700U);
  // Loosening the folder to 0755 and preparing it again must bring it back to 0700.
  chmod(fresh.c_str(), 0755);
  ASSERT_TRUE(PrepareStateDir(fresh, error)) << error;
  EXPECT_EQ(Mode(fresh), 0700U);
}

TEST_F(StateDirTest, WritingReplacesTheFileAndNeverFollowsALink) {
  const std::string target = folder_ + "/elsewhere";
  std::ofstream(target) << "keep me\n";
  ASSERT_EQ(symlink(target.c_str(), Path().c_str()), 0); // a planted link
  std::ofstream(Path() + ".new") << "stale\n";           // an old loose temporary
  chmod((Path() + ".new").c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomically(Path(), SettingsText(factory_)));
  // The planted link's target keeps its contents, and the path is now a plain file with mode 0600:
  // the link was replaced, not written through.
  EXPECT_EQ(Read(target), "keep me\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path())));
  EXPECT_EQ(Mode(Path()), 0600U);
  EXPECT_EQ(Read(Path()), SettingsText(factory_));
  // Every temporary made during the write must be gone afterwards.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << "left behind";
  }
}

TEST_F(StateDirTest, AFileThatCannotBeUsedLocksTheCameraInsteadOfResettingIt) {
  CameraSettings moved = factory_;
  // A good file differs from the factory settings in its address and admin ID, so the test can
  // tell which settings were loaded.
  moved.address = "127.0.0.99";
  moved.adminId = "installer";
  const std::string good = SettingsText(moved);
  const std::string target = folder_ + "/elsewhere";
  std::ofstream(target) << good;
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool locked;
    const char* address;
  } cases[] = {
      {"no file yet", [](const std::string&) {}, false, "127.0.0.23"},
      {"a good file", [&](const std::string& path) { std::ofstream(path) << good; }, false,
       "127.0.0.99"},
      {"truncated",
       [&](const std::string& path) { std::ofstream(path) << good.substr(0, good.size() / 2); },
       true, "127.0.0.23"},
      {"malformed address",
       [&](const std::string& path) {
         std::string text = good;
         // Zero-pads the last octet of the address, which the strict reader must refuse.
         text.replace(text.find("127.0.0.99"), 10, "127.0.0.099");
         std::ofstream(path) << text;
       },
       true, "127.0.0.23"},
      {"a link", [&](const std::string& path) { symlink(target.c_str(), path.c_str()); }, true,
       "127.0.0.23"},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, true, "127.0.0.23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous case planted, whether a file, a link or a folder.
    fs::remove_all(Path());
    c.plant(Path());
    const StartingCamera start = LoadCamera(folder_, factory_);
    EXPECT_EQ(start.locked, c.locked);
    // Every unusable file leaves the factory address in place and the camera locked, not reset;
    // only a good file moves the address to 127.0.0.99.
    EXPECT_EQ(start.settings.address, c.address);
    EXPECT_EQ(start.settings.mac, factory_.mac);
    if (c.locked) {
      // Not the factory login either: no login at all.
      const Camera camera(start.settings, start.locked);
      Session session;
      qzr::protocol::AgentLogin login("admin", camera.settings().mac);
      // Even a login start with the factory ID is answered Locked.
      EXPECT_EQ(camera.Handle(*login.Start(1, "admin"), session).reply.Status(),
                qzr::protocol::StatusCode::Locked);
    }
  }
}

} // namespace
