// The protocol fuzz target starts from the committed seeds. A seed the codec
// refuses tests nothing past the header, so each must decode, and they must
// be what the codec makes today.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "ProtocolSeeds.h"
#include "device/protocol/Message.h"

namespace {

using namespace qzr::protocol;

constexpr const char* kRegenerate =
    "; write them anew with: build/fuzz/protocol-seeds fuzz/seeds/protocol_fuzz";

std::map<std::string, std::string> CommittedSeeds() {
  std::map<std::string, std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(QZR_PROTOCOL_SEEDS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    seeds[entry.path().filename().string()] = {std::istreambuf_iterator<char>(file), {}};
  }
  return seeds;
}

TEST(ProtocolSeedsTest, EveryCommittedSeedDecodes) {
  const auto seeds = CommittedSeeds();
  ASSERT_FALSE(seeds.empty());
  for (const auto& [name, bytes] : seeds) {
    const auto message = Decode(bytes);
    EXPECT_TRUE(message) << name << " does not decode" << kRegenerate;
    if (!message) {
      continue;
    }
    for (const std::string* record : message->FindAll(Tag::Camera)) {
      EXPECT_TRUE(DecodeFields(*record)) << name << ": a camera record does not decode";
    }
  }
}

TEST(ProtocolSeedsTest, CommittedSeedsAreWhatTheCodecMakesToday) {
  std::map<std::string, std::string> generated;
  for (const auto& seed : qzr::fuzzseeds::ProtocolSeeds()) {
    generated[seed.name] = seed.bytes;
  }
  const auto committed = CommittedSeeds();
  for (const auto& [name, bytes] : generated) {
    const auto found = committed.find(name);
    EXPECT_TRUE(found != committed.end() && found->second == bytes)
        << name << " is missing or differs" << kRegenerate;
  }
  for (const auto& [name, bytes] : committed) {
    EXPECT_TRUE(generated.contains(name)) << name << " is no longer made" << kRegenerate;
  }
}

} // namespace
