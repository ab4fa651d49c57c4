// Reading a hostile ONVIF answer: 30,000 nested elements, each with the local
// name the agent looks for but in another namespace, around the one it
// wants. The answer is parsed and searched as the agent reads a gateway.
#include <benchmark/benchmark.h>

#include <string>

#include "device/onvif/wire/Soap.h"

namespace {

using namespace qzr::onvif::wire;

std::string NestedAnswer(int depth) {
  std::string text =
      R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" )"
      R"(xmlns:t="http://www.onvif.org/ver10/schema"><e:Body><o:Answer xmlns:o="urn:other">)";
  for (int i = 0; i < depth; ++i) {
    text += "<o:IPv4Address>";
  }
  text += "<t:IPv4Address>192.0.2.1</t:IPv4Address>";
  for (int i = 0; i < depth; ++i) {
    text += "</o:IPv4Address>";
  }
  return text + "</o:Answer></e:Body></e:Envelope>";
}

void NestedAnswerRead(benchmark::State& state) {
  const std::string text = NestedAnswer(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto answer = SoapAnswer::Parse(text);
    const std::string found = TextOf(Descendant(answer->payload(), ns::kSchema, "IPv4Address"));
    if (found != "192.0.2.1") {
      state.SkipWithError("the address was not found");
    }
  }
  state.counters["answer_kb"] = static_cast<double>(text.size()) / 1000;
}

BENCHMARK(NestedAnswerRead)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
