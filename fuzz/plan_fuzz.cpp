// qzr-camctl's plan reader: any file, as CSV or as JSON (the first byte picks:
// "j" for JSON), gives rows or a PlanError, and nothing else escapes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Plan.h"

namespace {

// A folder of this process for the plan file, removed when the fuzzer ends.
struct Folder {
  Folder() { std::filesystem::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("plan_fuzz-" + std::to_string(getpid()));
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool json = data[0] == 'j';
  static const Folder folder;
  const std::filesystem::path path = folder.path / (json ? "plan.json" : "plan.csv");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  try {
    qzr::camctl::ReadPlan(path.string());
  } catch (const qzr::camctl::PlanError&) {
  }
  return 0;
}
