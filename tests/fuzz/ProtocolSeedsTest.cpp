// The fuzz targets start from the committed seeds. A seed the codec refuses
// tests nothing past the header, so each protocol seed must decode (seeds
// made otherwise, such as real login messages, too), and the folders hold
// what the codec makes today; a settings seed the camera cannot read tests
// only the refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "CameraSettings.h"
#include "ProtocolSeeds.h"
#include "device/protocol/Message.h"
#include "support/TestPaths.h"

namespace {

using namespace qzr::protocol;

constexpr const char* kRegenerate = "; write them anew with: build/fuzz/protocol-seeds fuzz/seeds";

std::map<std::string, std::string> CommittedSeeds(const std::string& target) {
  std::map<std::string, std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(test_paths::kFuzzSeeds) / target)) {
    std::ifstream file(entry.path(), std::ios::binary);
    seeds[entry.path().filename().string()] = {std::istreambuf_iterator<char>(file), {}};
  }
  return seeds;
}

TEST(ProtocolSeedsTest, EveryProtocolSeedDecodes) {
  const auto seeds = CommittedSeeds("protocol_fuzz");
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, bytes] : seeds) {
    const auto message = Decode(bytes);
    EXPECT_TRUE(message) << name << " does not decode (remove it if no longer made)" << kRegenerate;
    if (!message) {
      continue;
    }
    for (const std::string* record : message->FindAll(Tag::Camera)) {
      EXPECT_TRUE(DecodeFields(*record)) << name << ": a camera record does not decode";
    }
  }
}

TEST(ProtocolSeedsTest, CommittedSeedsAreWhatTheCodecMakesToday) {
  for (const auto& [target, seeds] : qzr::fuzzseeds::CodecSeeds()) {
    SCOPED_TRACE(target);
    std::map<std::string, std::string> made;
    for (const auto& seed : seeds) {
      made[seed.name] = seed.bytes;
    }
    const auto committed = CommittedSeeds(target);
    for (const auto& [name, bytes] : made) {
      const auto found = committed.find(name);
      EXPECT_TRUE(found != committed.end() && found->second == bytes)
          << name << " is missing or differs" << kRegenerate;
    }
  }
}

TEST(SettingsSeedsTest, EverySettingsSeedIsRead) {
  const auto seeds = CommittedSeeds("settings_fuzz");
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, text] : seeds) {
    EXPECT_TRUE(qzr::camd::ParseSettings(text))
        << name << " is not read; put a file qzr-camd --state-dir writes in its place";
  }
}

} // namespace
