#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace {

// Runs the probe on the given input lines and returns its output lines.
std::vector<std::string> RunProbe(const std::string& input, int* status = nullptr) {
  // One file per test: CTest runs the tests of this binary in parallel.
  const std::string inputPath = testing::TempDir() + "qzr_regex_" +
                                testing::UnitTest::GetInstance()->current_test_info()->name() +
                                ".jsonl";
  std::ofstream(inputPath) << input;
  const std::string command = std::string(test_paths::kRegexTool) + " < " + inputPath;
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, n);
  }
  const int result = pclose(pipe);
  if (status != nullptr) {
    *status = WEXITSTATUS(result);
  }
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(RegexToolTest, AnswersEachLineWithMatchGroupsAndVerdict) {
  const auto lines =
      RunProbe("{\"text\": \"xaby\", \"pattern\": \"a(b)(c)?\", \"options\": 0}\n"
               "{\"text\": \"abc\", \"pattern\": \"x\", \"options\": 0}\n"
               "{\"pattern\": \"B\", \"text\": \"ab\", \"options\": 1}\n"
               "{\"text\": \"192.168.0.1\", \"pattern\": \"([1-2]?[0-9]{1,2}\\\\.){3}[0-9]+\"}\n");
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], "{\"ok\": true, \"found\": true, \"start\": 2, \"end\": 3, \"groups\": [[3, "
                      "1], [0, 0]], \"count\": 2, \"full\": false}");
  EXPECT_EQ(lines[1], "{\"ok\": true, \"found\": false, \"start\": 0, \"end\": 0, \"groups\": [], "
                      "\"count\": 0, \"full\": false}");
  EXPECT_EQ(lines[2], "{\"ok\": true, \"found\": true, \"start\": 2, \"end\": 2, \"groups\": [], "
                      "\"count\": 0, \"full\": null}");
  EXPECT_EQ(lines[3], "{\"ok\": true, \"found\": true, \"start\": 1, \"end\": 11, \"groups\": [[9, "
                      "2]], \"count\": 1, \"full\": true}");
}

TEST(RegexToolTest, ReportsEngineErrorsWithTheirText) {
  const auto lines = RunProbe("{\"text\": \"a\", \"pattern\": \"(a\\u0001\", \"options\": 0}\n"
                              "{\"text\": \"a\", \"pattern\": \"a\", \"options\": 6}\n");
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "{\"ok\": false, \"number\": 20052, \"description\": \"Error in "
                      "RegExpr.ProcessParentheses: Invalid regular expression: A closing ) "
                      "expected: (a\\\\\\u0001\"}");
  EXPECT_EQ(lines[1], "{\"ok\": false, \"number\": 20053, \"description\": \"Error in "
                      "RegExpr.RegExpr: Cannot specify both reSingleLine and reMultiline at the "
                      "same time.\"}");
}

TEST(RegexToolTest, CarriesSixteenBitTextBothWays) {
  const auto lines = RunProbe(
      "{\"text\": \"\\ud800\\u00e9\\u20ac\", \"pattern\": \"\\\\Q\\u00e9\", \"options\": 0}\n"
      "{\"text\": \"x\", \"pattern\": \"\\ud800(\", \"options\": 0}\n");
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], "{\"ok\": true, \"found\": true, \"start\": 2, \"end\": 2, \"groups\": [], "
                      "\"count\": 0, \"full\": false}");
  EXPECT_EQ(lines[1], "{\"ok\": false, \"number\": 20052, \"description\": \"Error in "
                      "RegExpr.ProcessParentheses: Invalid regular expression: A closing ) "
                      "expected: \\uD800(\"}");
}

TEST(RegexToolTest, MalformedLinesAreAnsweredAndMakeTheExitStatusNonZero) {
  int status = 0;
  const auto lines = RunProbe("not json\n{\"text\": 1, \"pattern\": \"a\"}\n"
                              "{\"text\": \"a\", \"pattern\": \"a\"}\n",
                              &status);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], "{\"ok\": false, \"input_error\": \"expected an object\"}");
  EXPECT_EQ(
      lines[1],
      "{\"ok\": false, \"input_error\": \"\\\"text\\\" and \\\"pattern\\\" must be strings\"}");
  EXPECT_TRUE(lines[2].starts_with("{\"ok\": true, \"found\": true,")) << lines[2];
  EXPECT_EQ(status, 1);
}

} // namespace
