// Portal client against the simulator:
//  - 1,000 queue files of 2 KB sent with PortalClient::SendQueueFile, side by
//    side with a shell loop of curl posting the same requests to the same
//    simulator (counter "ratio" = curl time / client time);
//  - the peak resident memory of sending one 2 MB queue file, measured in a
//    forked child (counter "peak_per_file_size" = peak growth / file size).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/portal_client.h"
#include "core/portal/soap_client.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"
// The benchmarks link the core only; the launcher is compiled in here.
#include "support/portal_settings.h"
#include "support/portal_sim.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using tessar::testing::PortalSim;

// Creates a unique folder under the system temp folder on construction and deletes the whole tree
// on destruction, so every file a benchmark writes lives and dies with one local object.
class Folder {
 public:
  Folder() {
    std::string templ = (fs::temp_directory_path() / "tessar-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of templ's own buffer, so templ holds the real folder name
    // afterwards; without a folder nothing can run, hence the abort.
    if (!mkdtemp(templ.data())) std::abort();
    path_ = templ;
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
  }
  // Only joins the path; child may hold slashes such as "queue/...", and the folders on the way
  // are made by Write, not here.
  std::string operator/(const std::string& child) const { return (path_ / child).string(); }

 private:
  fs::path path_;
};

// Makes the parent folders first; binary mode keeps CR LF bytes as given, and trunc makes a
// rewrite shorter than the old file leave no tail.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Clocking lines of the portal's record form, up to size bytes.
std::string Transactions(std::size_t size, int seed) {
  std::string text;
  char line[64];
  // Each formatted line is exactly 48 bytes (8+10+4+4+4+4+2+10+2), so a line is added only while
  // it still fits; for size 2048 that gives 42 lines, 2016 bytes.
  for (int i = 0; text.size() + 48 <= size; ++i) {
    std::snprintf(line, sizeof line, "%08d2025121108%02d%02d%04dIN  TERM%02d%010d\r\n", seed, i % 60, i % 24,
                  i % 10000, i % 100, i);
    text += line;
  }
  // Pads with 'x' to exactly size bytes: 2048 − 2016 = 32 in the example above.
  text.append(size - text.size(), 'x');
  return text;
}

// Starts from the shared portal settings and redirects the address to this simulator and the logs
// into the temp folder, creating the log folder before any client writes there.
tessar::RunSettings Settings(const Folder& folder, const PortalSim& sim) {
  tessar::RunSettings s = tessar::testing::PortalRunSettings();
  s.url = sim.Url();
  s.logFolder = folder / "logs/";
  fs::create_directories(s.logFolder);
  return s;
}

// The bytes the client puts on the wire for one queue file, for the curl loop.
std::string RequestFor(const tessar::RunSettings& s, const std::string& file, const std::string& sendName) {
  // Receives whatever PreparePayload reports alongside the payload; it is not used here.
  std::vector<tessar::portal::RemovedCharacter> removed;
  const std::string payload = tessar::portal::PreparePayload(file, removed);
  // The request is built with the placeholder in the file field and the real payload spliced in
  // afterwards.
  std::string request = tessar::portal::JoinLinesCrLf(tessar::portal::BuildRunRequest(
      {s.userName, s.password, s.environment, s.environment, s.procedure, s.layout, s.plant, s.location,
       sendName, std::string(tessar::portal::PayloadPlaceholder)}));
  const std::string marker = "<file>" + std::string(tessar::portal::PayloadPlaceholder);
  const auto at = request.rfind(marker) + 6;
  return request.replace(at, tessar::portal::PayloadPlaceholder.size(), tessar::portal::CdataBlock(payload));
}

// Steady clock, so a change of the wall clock during a run does not bend the figures.
double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// All 1,000 files are written before timing, each twice: as a queue file for the client and as a
// ready request under requests/NN/, where NN = i / Block; for example i = 250 goes to
// requests/02/00251.xml, so one script run posts one block.
void BM_Deliver1000Files_ClientVsCurlLoop(benchmark::State& state) {
  constexpr int Files = 1000;
  // The two sides take turns by blocks, so that the load of a shared machine
  // falls on both alike.
  constexpr int Block = 100;
  Folder folder;
  PortalSim sim({}, false);
  const tessar::RunSettings settings = Settings(folder, sim);
  std::vector<std::string> paths;
  for (int i = 0; i < Files; ++i) {
    const std::string file = Transactions(2048, i);
    const std::string sendName = "TESSAR+" + std::to_string(i + 1);
    char name[64];
    std::snprintf(name, sizeof name, "queue/20251211140509357!%05d!TESSAR", i + 1);
    paths.push_back(folder / name);
    Write(paths.back(), file);
    std::snprintf(name, sizeof name, "requests/%02d/%05d.xml", i / Block, i + 1);
    Write(folder / name, RequestFor(settings, file, sendName));
  }
  const std::string script = folder / "post-all.sh";
  // curl -f turns an HTTP error into a nonzero exit and "|| exit 1" ends the loop with it; the
  // empty Expect header stops curl waiting for a 100-continue reply before the body.
  Write(script,
        "for f in \"$1\"/*.xml; do\n"
        "  curl -s -f -o /dev/null -H 'SOAPAction: \"\"' -H 'Content-Type: text/xml' -H 'Expect:' "
        "--data-binary @\"$f\" \"$2\" || exit 1\n"
        "done\n");

  for (auto _ : state) {
    tessar::DefaultMessages messages;
    tessar::RunLog log(messages);
    // Built inside the iteration but before any start time is taken, so its construction is not
    // counted.
    tessar::PortalClient client(settings, log, messages);
    double clientSeconds = 0;
    double curlSeconds = 0;
    for (int block = 0; block < Files / Block; ++block) {
      auto start = std::chrono::steady_clock::now();
      for (int i = block * Block; i < (block + 1) * Block; ++i) {
        // The first refusal ends the benchmark: SkipWithError must be followed by leaving the
        // loop.
        if (!client.SendQueueFile(paths[static_cast<std::size_t>(i)], "TESSAR+" + std::to_string(i + 1))) {
          state.SkipWithError("a file was refused");
          return;
        }
      }
      clientSeconds += Seconds(start);

      char requests[32];
      std::snprintf(requests, sizeof requests, "requests/%02d", block);
      start = std::chrono::steady_clock::now();
      // Same block's requests, folder and simulator endpoint as arguments $1 and $2 of the script.
      const int rc =
          tessar::testing::RunProcess({"/bin/sh", script, folder / requests, sim.Endpoint()}, 600000);
      curlSeconds += Seconds(start);
      if (rc != 0) {
        state.SkipWithError("the curl loop failed");
        return;
      }
    }
    // Every file goes out twice, once by the client and once by curl, so the simulator must hold 2
    // × 1000 call lines.
    if (sim.CallLines().size() != 2u * Files) {
      state.SkipWithError("the simulator did not answer every call");
      return;
    }
    // Manual time makes the iteration's time the client's sending alone, leaving the curl loop and
    // setup out.
    state.SetIterationTime(clientSeconds);
    state.counters["client_ms_per_file"] = clientSeconds * 1000 / Files;
    state.counters["curl_ms_per_file"] = curlSeconds * 1000 / Files;
    // For example 30 s of curl against 10 s of client gives 3.
    state.counters["ratio"] = curlSeconds / clientSeconds;
  }
}
BENCHMARK(BM_Deliver1000Files_ClientVsCurlLoop)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Scans /proc/self/status for the line that starts with field (rfind at 0) and parses the number
// after it, in kB; strtol skips the spaces; -1 when no line matches.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

void BM_Send2MBFile_PeakMemory(benchmark::State& state) {
  // 2 << 20 = 2,097,152 bytes.
  constexpr std::size_t Size = 2u << 20;
  Folder folder;
  PortalSim sim({}, false);
  const tessar::RunSettings settings = Settings(folder, sim);
  const std::string big = folder / "queue/20251211140509357!00001!TESSAR";
  const std::string small = folder / "queue/20251211140509357!00000!TESSAR";
  Write(big, Transactions(Size, 1));
  Write(small, Transactions(2048, 2));

  for (auto _ : state) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::abort();
    // The child measures in a fresh process, so its peak figures are not raised by the parent's
    // own work, and it reports one number through the pipe.
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      long growth = -1;
      {
        tessar::DefaultMessages messages;
        tessar::RunLog log(messages);
        tessar::PortalClient client(settings, log, messages);
        // A first small call loads libcurl and OpenSSL, which a run pays once.
        if (client.SendQueueFile(small, "TESSAR")) {
          // Writing 5 to clear_refs resets VmHWM to the current resident size, so VmHWM after the
          // big send is its peak alone; baseline 20,000 kB and peak 26,144 kB give 6,144 kB
          // growth.
          std::ofstream("/proc/self/clear_refs") << "5";
          const long baseline = StatusKb("VmRSS:");
          if (client.SendQueueFile(big, "TESSAR+1")) growth = StatusKb("VmHWM:") - baseline;
        }
      }
      (void)!write(pipeFds[1], &growth, sizeof growth);
      // _exit skips static destructors and the flush of stdio buffers copied from the parent, so
      // the parent's pending output is not written twice.
      _exit(0);
    }
    close(pipeFds[1]);
    long growthKb = -1;
    // A short read, as when the child dies before writing, counts as a failed send.
    if (read(pipeFds[0], &growthKb, sizeof growthKb) != sizeof growthKb) growthKb = -1;
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    if (growthKb < 0) {
      state.SkipWithError("the send failed");
      return;
    }
    state.counters["file_kb"] = static_cast<double>(Size) / 1024;
    state.counters["peak_growth_kb"] = static_cast<double>(growthKb);
    // From the example above, 6,144 × 1024 / 2,097,152 = 3.0.
    state.counters["peak_per_file_size"] = static_cast<double>(growthKb) * 1024 / static_cast<double>(Size);
  }
}
BENCHMARK(BM_Send2MBFile_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
