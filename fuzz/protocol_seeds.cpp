// Writes the protocol fuzz target's seeds into a folder, replacing the files
// there: protocol-seeds fuzz/seeds/protocol_fuzz
#include <filesystem>
#include <fstream>
#include <iostream>

#include "ProtocolSeeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: protocol-seeds FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      std::filesystem::remove(entry.path());
    }
  }
  for (const auto& seed : qzr::fuzzseeds::ProtocolSeeds()) {
    std::ofstream file(folder / seed.name, std::ios::binary);
    if (!(file << seed.bytes)) {
      std::cerr << "protocol-seeds: cannot write " << (folder / seed.name) << '\n';
      return 1;
    }
  }
  return 0;
}
