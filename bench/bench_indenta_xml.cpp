// IndentaXml on SOAP requests of 0.5, 1 and 2 MB: the time per MB must stay
// flat as the request grows (linear time). Compare the ms_per_MB counters of
// the three sizes of one run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/util/xml_layout.h"

namespace {

std::string Richiesta(std::size_t payloadBytes) {
  std::string payload;
  payload.reserve(payloadBytes + 64);
  for (int n = 0; payload.size() < payloadBytes; ++n) {
    payload += "000123456789012345202401311230000100001IN  ";
    payload += std::to_string(n % 10);
    payload += "A\r\n";
  }
  std::string xml =
      "<?xml version=\"1.0\"?>\r\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
      "  <SOAP-ENV:Body>\r\n"
      "    <NS1:usws_fwbterminals_Run xmlns:NS1=\"urn:usws_fwbterminals\">\r\n"
      "      <Idcpazi>AZ</Idcpazi>\r\n"
      "      <Idproced>PR</Idproced>\r\n"
      "      <Strinput><![CDATA[";
  xml += payload;
  xml +=
      "]]></Strinput>\r\n"
      "      <Idsystem/>\r\n"
      "    </NS1:usws_fwbterminals_Run>\r\n"
      "  </SOAP-ENV:Body>\r\n"
      "</SOAP-ENV:Envelope>\r\n";
  return xml;
}

void BM_IndentaXml(benchmark::State& state) {
  const std::string xml = Richiesta(static_cast<std::size_t>(state.range(0)) * 1024);
  std::vector<std::string> lines;
  for (auto _ : state) {
    tessar::IndentaXml(xml, lines, "\t");
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(xml.size()));
  // Seconds per MB, averaged over iterations; printed in ms by the unit below.
  state.counters["ms_per_MB"] = benchmark::Counter(
      static_cast<double>(xml.size()) / (1024.0 * 1024.0) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["lines"] = static_cast<double>(lines.size());
}

BENCHMARK(BM_IndentaXml)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
