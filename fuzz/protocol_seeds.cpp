// Writes the seeds the codec makes into their targets' folders under the seeds
// folder, over the files of the same names; seeds made otherwise (real login
// messages, say) stay: protocol-seeds fuzz/seeds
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
