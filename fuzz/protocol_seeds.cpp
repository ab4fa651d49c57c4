// Writes the seeds the codec makes into their targets' folders under the seeds
// folder, replacing the files there: protocol-seeds fuzz/seeds
#include <filesystem>
#include <fstream>
#include <iostream>

#include "ProtocolSeeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: protocol-seeds SEEDS_FOLDER\n";
    return 2;
  }
  for (const auto& [target, seeds] : qzr::fuzzseeds::CodecSeeds()) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / target;
    std::filesystem::create_directories(folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        std::filesystem::remove(entry.path());
      }
    }
    for (const auto& seed : seeds) {
      std::ofstream file(folder / seed.name, std::ios::binary);
      if (!(file << seed.bytes)) {
        std::cerr << "protocol-seeds: cannot write " << (folder / seed.name) << '\n';
        return 1;
      }
    }
  }
  return 0;
}
