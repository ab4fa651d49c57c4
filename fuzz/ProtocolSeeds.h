#pragma once

#include <string>
#include <vector>

// The seed inputs of the fuzz targets that read the wire, made with the codec
// itself so that they decode whatever the wire looks like today. For
// protocol_fuzz: for each message type the generator knows, the messages the
// camera and the agent really exchange; for every other type the codec
// accepts, one message carrying a field of every tag it accepts. For
// discovery_fuzz: discovery replies and single camera records.
namespace qzr::fuzzseeds {

struct Seed {
  std::string name; // the file name
  std::string bytes;
};

struct SeedFolder {
  std::string target; // the folder under fuzz/seeds/, named after the target
  std::vector<Seed> seeds;
};

std::vector<SeedFolder> CodecSeeds();

} // namespace qzr::fuzzseeds
