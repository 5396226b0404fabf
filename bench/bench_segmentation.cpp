// Queue segmentation of a large transactions file in a memory folder, side by
// side with GNU split (plain segmentation), awk (the same conversion) and cat
// (the copy floor), for CR LF and LF line ends.
// TESSAR_BENCH_BYTES sets the size of the transactions file (default 1 GiB);
// TESSAR_BENCH_DIR the folder that holds every file (default /dev/shm).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/queue/run_log.h"
#include "core/queue/segmentation.h"
#include "support/conversion_examples.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineBytes = 26;

std::size_t InputBytes() {
  const char* env = std::getenv("TESSAR_BENCH_BYTES");
  return env ? std::strtoull(env, nullptr, 10) : std::size_t{1} << 30;
}

// The first worked example with a 2-character terminal, so that every
// 26-byte line of the file converts.
tessar::ConversionSettings Conversion() {
  tessar::ConversionSettings s = tessar::testing::Example1();
  s.TerminalLength = 2;
  s.RequiredLength = 24;
  return s;
}

// The same conversion for awk, one output file.
constexpr char kAwkScript[] =
    "{ sub(/\\r$/, \"\")\n"
    "  if (length($0) < 24) next\n"
    "  c = substr($0, 20, 1)\n"
    "  if (c == \"M\") { d = \"I\"; k = \"M\" } else if (c == \"E\") { d = \"I\"; k = \"P\" }\n"
    "  else if (c == \"U\") { d = \"U\"; k = \"P\" } else next\n"
    "  printf \"01 0000000%s %s/%s/%s %s:%s %s 000%s %s %s\\r\\n\", substr($0, 1, 8), substr($0, 14, 2),\n"
    "         substr($0, 12, 2), substr($0, 10, 2), substr($0, 16, 2), substr($0, 18, 2), d,\n"
    "         substr($0, 23, 2), substr($0, 21, 2), k\n"
    "}\n";

// The folder the files go in: all of them on one file system.
fs::path BenchFolder() {
  if (const char* env = std::getenv("TESSAR_BENCH_DIR")) return env;
  return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// Processor time (user and system) of the last child waited for: on a
// machine shared with other work it varies less than the wall time.
double lastCpuSeconds = 0;

double CpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class Workspace {
 public:
  Workspace() {
    std::string templ = (BenchFolder() / "tessar-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    root_ = templ;
    for (const char* d : {"in", "save/queue", "save/backup-orig", "split", "awk", "cat"})
      fs::create_directories(root_ / d);
    master_ = (root_ / "master.txt").string();
    WriteMaster(master_, InputBytes(), "\r\n");
    std::FILE* script = std::fopen((root_ / "convert.awk").c_str(), "w");
    std::fputs(kAwkScript, script);
    std::fclose(script);

    settings_.inputFolder = (root_ / "in").string() + "/";
    settings_.inputFileName = "timbrature.txt";
    settings_.saveFolder = (root_ / "save").string() + "/";
    settings_.queueFolder = settings_.saveFolder + "queue/";
    settings_.backupOrigFolder = settings_.saveFolder + "backup-orig/";
    settings_.runTimestamp = "20251211140509357";
    settings_.maxSegmentSizeKb = 1024;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  const std::string& Master() const { return master_; }

  // The master's lines with LF line ends, made on first use.
  const std::string& MasterLf() {
    if (masterLf_.empty()) {
      masterLf_ = (root_ / "master-lf.txt").string();
      WriteMaster(masterLf_, InputBytes(), "\n");
    }
    return masterLf_;
  }

  // Runs SegmentInputFile in a child process on a fresh link to the master
  // file; returns its wall time in seconds and its peak resident memory.
  double Segment(bool convert, double& maxRssMiB) { return Segment(master_, convert, maxRssMiB); }

  // The same on a fresh link to source; digest, when given, receives a
  // digest of the queue files' names and contents.
  double Segment(const std::string& source, bool convert, double& maxRssMiB, std::size_t* digest = nullptr) {
    ::link(source.c_str(), (settings_.inputFolder + settings_.inputFileName).c_str());
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 0;
      try {
        tessar::DefaultMessages messages;
        tessar::RunLog log(messages);
        const tessar::ConversionSettings conversion = Conversion();
        tessar::SegmentInputFile(settings_, convert ? &conversion : nullptr, "TESSAR", log, messages);
        if (log.Count() != 1) code = 4;  // a refused line would show here
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        code = 3;
      }
      ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    lastCpuSeconds = CpuSeconds(usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("segmentation failed");
    maxRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (digest) *digest = Digest(settings_.queueFolder);
    Clean(settings_.queueFolder);
    Clean(settings_.backupOrigFolder);
    return seconds;
  }

  double Split() { return Split(master_); }

  double Split(const std::string& source) {
    const std::string out = (root_ / "split").string() + "/x";
    const double seconds = Run({"split", "-C", "1048576", source, out}, {});
    Clean((root_ / "split").string());
    return seconds;
  }

  // The copy floor: the same bytes read and written, and nothing else.
  double Cat(const std::string& source) {
    const double seconds = Run({"cat", source}, (root_ / "cat/out.txt").string());
    Clean((root_ / "cat").string());
    return seconds;
  }

  double Awk() {
    const std::string out = (root_ / "awk/out.txt").string();
    const std::string script = (root_ / "convert.awk").string();
    double seconds;
    try {
      seconds = Run({"mawk", "-f", script, master_}, out);
    } catch (const std::exception&) {
      seconds = Run({"awk", "-f", script, master_}, out);
    }
    Clean((root_ / "awk").string());
    return seconds;
  }

 private:
  // Lines of 24 characters, as many as make bytes with CR LF, each followed
  // by lineEnd.
  static void WriteMaster(const std::string& path, std::size_t bytes, const char* lineEnd) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    std::vector<char> block;
    char line[kLineBytes + 1];
    const char directions[] = {'E', 'U', 'E', 'U', 'M'};
    for (std::size_t i = 0, written = 0; written + kLineBytes <= bytes; ++i, written += kLineBytes) {
      const int n = std::snprintf(line, sizeof line, "%08zu %02zu%02zu%02zu%02zu%02zu%c%02zu%02zu%s",
                                  i % 100000000, 20 + i % 6, 1 + i % 12, 1 + i % 28, i % 24, i % 60,
                                  directions[i % 5], i % 100, i % 37, lineEnd);
      block.insert(block.end(), line, line + n);
      if (block.size() >= (1 << 20)) {
        std::fwrite(block.data(), 1, block.size(), f);
        block.clear();
      }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
  }

  static void Clean(const std::string& folder) {
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
  }

  static std::size_t Digest(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::size_t digest = files.size();
    std::vector<char> block(std::size_t{1} << 20);
    const auto mix = [&digest](std::string_view bytes) {
      digest = digest * 1000003 ^ std::hash<std::string_view>()(bytes);
    };
    for (const fs::path& file : files) {
      mix(file.filename().string());
      std::FILE* f = std::fopen(file.c_str(), "rb");
      if (!f) throw std::runtime_error("cannot read " + file.string());
      while (const std::size_t n = std::fread(block.data(), 1, block.size(), f)) mix({block.data(), n});
      std::fclose(f);
    }
    return digest;
  }

  // Wall time of a program run to its end, standard output to outPath.
  static double Run(const std::vector<std::string>& args, const std::string& outPath) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const auto start = Clock::now();
    pid_t pid;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    lastCpuSeconds = CpuSeconds(usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
    return seconds;
  }

  fs::path root_;
  std::string master_;
  std::string masterLf_;
  tessar::RunSettings settings_;
};

Workspace& Shared() {
  static Workspace workspace;
  return workspace;
}

double Min(std::vector<double> v) {
  return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Freshly allocated memory is much slower to fill on some virtual machines
// than memory just freed: every timed run follows the deletion of a
// previous run's output, both programs run once untimed first, and they
// take turns going first; the minimum of the runs is the figure compared.
void BM_SegmentVsSplit(benchmark::State& state) {
  Workspace& w = Shared();
  double rss = 0;
  w.Split();
  w.Segment(false, rss);
  std::vector<double> segment, split;
  for (auto _ : state) {
    double r;
    if (segment.size() % 2 == 0) {
      split.push_back(w.Split());
      segment.push_back(w.Segment(false, r));
    } else {
      segment.push_back(w.Segment(false, r));
      split.push_back(w.Split());
    }
    state.SetIterationTime(segment.back());
    rss = std::max(rss, r);
  }
  state.counters["segment_s"] = Min(segment);
  state.counters["split_s"] = Min(split);
  state.counters["segment_per_split"] = Min(segment) / Min(split);  // target: at most 0.5
  state.counters["median_segment_per_split"] = Median(segment) / Median(split);
  state.counters["peak_rss_MiB"] = rss;  // target: below 32
  state.SetBytesProcessed(static_cast<int64_t>(InputBytes()) * state.iterations());
}
BENCHMARK(BM_SegmentVsSplit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The same with conversion on, against awk doing the same conversion. The
// converted queue files are nearly twice the size of the plain ones: each
// series starts with an untimed run of its own kind so that the memory it
// fills is memory just freed.
void BM_ConvertVsAwk(benchmark::State& state) {
  Workspace& w = Shared();
  double rss = 0, r;
  std::vector<double> plain, convert, awk;
  for (auto _ : state) {
    w.Segment(false, r);
    for (int i = 0; i < 3; ++i) plain.push_back(w.Segment(false, r));
    w.Segment(true, r);
    for (int i = 0; i < 3; ++i) {
      convert.push_back(w.Segment(true, r));
      rss = std::max(rss, r);
    }
    state.SetIterationTime(Min(convert));
    awk.push_back(w.Awk());
  }
  state.counters["convert_s"] = Min(convert);
  state.counters["plain_s"] = Min(plain);
  state.counters["awk_s"] = Min(awk);
  state.counters["convert_per_awk"] = Min(convert) / Min(awk);      // target: below 0.05
  state.counters["convert_per_plain"] = Min(convert) / Min(plain);  // target: below 1.5
  state.counters["median_convert_per_plain"] = Median(convert) / Median(plain);
  state.counters["peak_rss_MiB"] = rss;
  state.SetBytesProcessed(static_cast<int64_t>(InputBytes()) * state.iterations());
}
BENCHMARK(BM_ConvertVsAwk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The same lines with LF and with CR LF line ends, each cut plainly and with
// conversion, side by side with GNU split and with cat of the same file (the
// copy floor). The forms take turns going first; the minimum of the runs is
// the figure compared. Both forms must give the same queue files.
void BM_LineEnds(benchmark::State& state) {
  Workspace& w = Shared();
  const std::string& crlf = w.Master();
  const std::string& lf = w.MasterLf();
  double rss = 0, r;
  std::size_t lfDigest = 0, crlfDigest = 0;
  for (bool convert : {false, true}) {
    w.Segment(lf, convert, r, &lfDigest);
    w.Segment(crlf, convert, r, &crlfDigest);
    if (lfDigest != crlfDigest) {
      state.SkipWithError("LF and CR LF give different queue files");
      return;
    }
  }
  enum Form { kLf, kCrLf, kLfConvert, kCrLfConvert, kSplitLf, kSplitCrLf, kCatLf, kCatCrLf, kForms };
  const std::function<double()> forms[kForms] = {
      [&] { return w.Segment(lf, false, r); },
      [&] { return w.Segment(crlf, false, r); },
      [&] { return w.Segment(lf, true, r); },
      [&] { return w.Segment(crlf, true, r); },
      [&] { return w.Split(lf); },
      [&] { return w.Split(crlf); },
      [&] { return w.Cat(lf); },
      [&] { return w.Cat(crlf); },
  };
  std::vector<double> times[kForms], cpu[kForms];
  int round = 0;
  for (auto _ : state) {
    for (int k = 0; k < kForms; ++k) {
      const int form = (k + round) % kForms;
      times[form].push_back(forms[form]());
      cpu[form].push_back(lastCpuSeconds);
      rss = std::max(rss, r);
    }
    ++round;
    state.SetIterationTime(times[kLf].back());
  }
  double best[kForms];
  for (int k = 0; k < kForms; ++k) best[k] = Min(times[k]);
  state.counters["lf_s"] = best[kLf];
  state.counters["crlf_s"] = best[kCrLf];
  state.counters["lf_convert_s"] = best[kLfConvert];
  state.counters["crlf_convert_s"] = best[kCrLfConvert];
  state.counters["split_lf_s"] = best[kSplitLf];
  state.counters["split_crlf_s"] = best[kSplitCrLf];
  state.counters["cat_lf_s"] = best[kCatLf];
  state.counters["cat_crlf_s"] = best[kCatCrLf];
  // The comparisons made in wall time and again in processor time ("cpu_").
  // Targets (wall): LF and CR LF within 1.2 of each other, within 1.25 of the
  // copy floor, below 1 against split.
  const auto ratios = [&state](const std::string& prefix, const double* t) {
    state.counters[prefix + "lf_per_crlf"] = t[kLf] / t[kCrLf];
    state.counters[prefix + "lf_per_floor"] = t[kLf] / t[kCatLf];
    state.counters[prefix + "crlf_per_floor"] = t[kCrLf] / t[kCatCrLf];
    state.counters[prefix + "lf_per_split"] = t[kLf] / t[kSplitLf];
    state.counters[prefix + "crlf_per_split"] = t[kCrLf] / t[kSplitCrLf];
    state.counters[prefix + "lf_convert_per_crlf_convert"] = t[kLfConvert] / t[kCrLfConvert];
  };
  ratios("", best);
  state.counters["lf_convert_per_floor"] = best[kLfConvert] / best[kCatLf];
  state.counters["crlf_convert_per_floor"] = best[kCrLfConvert] / best[kCatCrLf];
  state.counters["lf_convert_per_split"] = best[kLfConvert] / best[kSplitLf];
  state.counters["crlf_convert_per_split"] = best[kCrLfConvert] / best[kSplitCrLf];
  double bestCpu[kForms];
  for (int k = 0; k < kForms; ++k) bestCpu[k] = Min(cpu[k]);
  ratios("cpu_", bestCpu);
  state.counters["peak_rss_MiB"] = rss;
}
BENCHMARK(BM_LineEnds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
