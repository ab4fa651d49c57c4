// The camera's settings file: any text is read or refused, and settings that
// are read are written back as a text that reads to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "CameraSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto settings = qzr::camd::ParseSettings(text);
  if (!settings) {
    return 0;
  }
  const std::string written = qzr::camd::SettingsText(*settings);
  const auto again = qzr::camd::ParseSettings(written);
  if (!again || qzr::camd::SettingsText(*again) != written) {
    std::abort();
  }
  return 0;
}
