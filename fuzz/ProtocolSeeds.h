#pragma once

#include <string>
#include <vector>

// The protocol fuzz target's seed inputs, made with the codec itself so that
// they decode whatever the wire looks like today: for each message type the
// list below knows, the messages the camera and the agent really exchange;
// for every other type the codec accepts, one message carrying a field of
// every tag it accepts.
namespace qzr::fuzzseeds {

struct Seed {
  std::string name;  // the file name under fuzz/seeds/protocol_fuzz/
  std::string bytes; // one encoded message
};

std::vector<Seed> ProtocolSeeds();

} // namespace qzr::fuzzseeds
