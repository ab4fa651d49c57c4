#pragma once

// Where the programs under test and the committed data files are. The paths
// differ from one clone or build folder to the next, so they are compiled
// into one small generated file rather than into compile flags: every other
// file then compiles alike everywhere and hits the compiler cache.
namespace test_paths {

extern const char* const kCamd;           // qzr-camd
extern const char* const kCamctl;         // qzr-camctl
extern const char* const kRegexTool;      // qzr-regex
extern const char* const kFactory;        // the tests' factory settings
extern const char* const kShippedFactory; // the factory settings qzr-camd ships with
extern const char* const kFuzzSeeds;      // the committed fuzz seeds, a folder per target

} // namespace test_paths
