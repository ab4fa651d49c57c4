// IsFullMatch on the wizard's validation patterns, side by side with PCRE2
// (interpreter and JIT) on the same patterns and inputs. PCRE2 is only the
// yardstick; its patterns are compiled once, outside the timed loop, as the
// engine's own cache does for its patterns. After the runs a table gives, for
// every case, the engine's time as a multiple of the PCRE2 interpreter's
// (the median over repetitions when --benchmark_repetitions is given).
// Every case says whether the text is accepted; before anything is timed,
// the engine and PCRE2 must both give that answer on every case, or nothing
// is reported.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "regex/RegExpr.h"

namespace {

struct Case {
  std::string name; // what is validated, and "/accepted" or "/refused"
  std::u16string pattern;
  std::u16string text;
  bool accepted;
};

Case Validating(const std::string& what, std::u16string pattern, std::u16string text,
                bool accepted) {
  return {what + (accepted ? "/accepted" : "/refused"), std::move(pattern), std::move(text),
          accepted};
}

const std::u16string kIp =
    u"([1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}|^$)";
const std::u16string kAdminId = u"[A-Za-z0-9_]{0,12}";
const std::u16string kPassword = u"[A-Za-z0-9_]{0,8}";
const std::u16string kWepText = u"(^\\w{5}$|^$|^\\w{13}$)";
const std::u16string kWepHex = u"(^[0-9a-fA-F]{10}$|^$|^[0-9a-fA-F]{26}$)";
const std::u16string kNetworkName = u"[\\x00-\\xff]*";

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      Validating("AdminId", kAdminId, u"installer_12", true),
      Validating("AdminId", kAdminId, u"admin-1", false),
      Validating("Password", kPassword, u"s3cret_1", true),
      Validating("Password", kPassword, u"s3cret_12", false),
      Validating("IpAddress", kIp, u"192.168.100.254", true),
      Validating("IpAddress", kIp, u"300.1.1.1", false),
      Validating("WepText", kWepText, u"abcdefghij_12", true),
      Validating("WepText", kWepText, u"abcdef", false),
      Validating("WepHex", kWepHex, u"0123456789abcdefABCDEF0123", true),
      Validating("WepHex", kWepHex, u"012345678g", false),
      Validating("NetworkName32", kNetworkName, std::u16string(32, u'n'), true),
      Validating("NetworkName32", kNetworkName, std::u16string(31, u'n') + u"\u20AC", false),
      Validating("NetworkName499", kNetworkName, std::u16string(499, u'n'), true),
      Validating("NetworkName499", kNetworkName, std::u16string(498, u'n') + u"\u20AC", false),
  };
  return cases;
}

void Engine(benchmark::State& state, const Case& c) {
  bool result = false;
  for (auto _ : state) {
    result = modRegEx::IsFullMatch(c.text, c.pattern);
    benchmark::DoNotOptimize(result);
  }
}

// A compiled PCRE2 pattern with its match data, used the way IsFullMatch is:
// find the first match, then compare it with the whole text.
class Pcre2 {
public:
  Pcre2(const std::u16string& pattern, bool jit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0,
                              &error, &offset, nullptr));
    if (!code_) {
      throw std::runtime_error("PCRE2 cannot compile the pattern");
    }
    if (jit && pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) != 0) {
      throw std::runtime_error("PCRE2 JIT unavailable");
    }
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }

  bool FullMatch(const std::u16string& text) const {
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                               0, 0, data_.get(), nullptr);
    if (rc < 0) {
      return false;
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data_.get());
    return vector[0] == 0 && vector[1] == text.size();
  }

private:
  struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct DataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, DataFree> data_;
};

void Yardstick(benchmark::State& state, const Case& c, bool jit) {
  const Pcre2 pcre(c.pattern, jit);
  bool result = false;
  for (auto _ : state) {
    result = pcre.FullMatch(c.text);
    benchmark::DoNotOptimize(result);
  }
}

// The cases on which the engine or PCRE2 (either way) does not give the
// case's answer, each with what they said.
std::vector<std::string> Disagreements() {
  std::vector<std::string> found;
  for (const Case& c : Cases()) {
    const bool engine = modRegEx::IsFullMatch(c.text, c.pattern);
    const bool interpreter = Pcre2(c.pattern, false).FullMatch(c.text);
    const bool jit = Pcre2(c.pattern, true).FullMatch(c.text);
    if (engine != c.accepted || interpreter != c.accepted || jit != c.accepted) {
      found.push_back(c.name + ": engine " + std::to_string(engine) + ", PCRE2 interpreter " +
                      std::to_string(interpreter) + ", PCRE2 JIT " + std::to_string(jit));
    }
  }
  return found;
}

const std::string kEngine = "Engine/";
const std::string kInterpreter = "Pcre2Interpreter/";

void RegisterCases() {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark((kEngine + c.name).c_str(),
                                 [&c](benchmark::State& s) { Engine(s, c); });
    benchmark::RegisterBenchmark((kInterpreter + c.name).c_str(),
                                 [&c](benchmark::State& s) { Yardstick(s, c, false); });
    benchmark::RegisterBenchmark((std::string("Pcre2Jit/") + c.name).c_str(),
                                 [&c](benchmark::State& s) { Yardstick(s, c, true); });
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Prints the runs as usual and keeps each benchmark's times per iteration
// for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        continue;
      }
      if (run.run_type == Run::RT_Iteration) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      } else if (run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per case timed on both engines, then the median and the largest
  // ratio.
  void PrintRatios() const {
    std::vector<double> ratios;
    std::printf("\n%-28s %10s %12s %7s\n", "Case", "Engine ns", "PCRE2 int ns", "Ratio");
    for (const Case& c : Cases()) {
      const std::optional<double> engineTime = TimeOf(kEngine + c.name);
      const std::optional<double> interpreterTime = TimeOf(kInterpreter + c.name);
      if (!engineTime || !interpreterTime) {
        continue;
      }
      ratios.push_back(*engineTime / *interpreterTime);
      std::printf("%-28s %10.1f %12.1f %7.2f\n", c.name.c_str(), *engineTime, *interpreterTime,
                  ratios.back());
    }
    if (!ratios.empty()) {
      std::printf("Median ratio %.2f, largest %.2f\n", Median(ratios),
                  *std::max_element(ratios.begin(), ratios.end()));
    }
  }

private:
  // The median aggregate when repetitions were reported only as aggregates.
  std::optional<double> TimeOf(const std::string& name) const {
    if (const auto median = medians_.find(name); median != medians_.end()) {
      return median->second;
    }
    if (const auto times = times_.find(name); times != times_.end()) {
      return Median(times->second);
    }
    return std::nullopt;
  }

  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  if (const auto disagreements = Disagreements(); !disagreements.empty()) {
    std::fprintf(stderr, "regex_bench: the answers differ from the cases' (1: accepted), so "
                         "nothing is timed:\n");
    for (const std::string& line : disagreements) {
      std::fprintf(stderr, "  %s\n", line.c_str());
    }
    return 1;
  }
  RegisterCases();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
