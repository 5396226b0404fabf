#include "core/run/segmentation.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/conversion/convert_line.h"
#include "core/i18n/message_table_main.h"
#include "core/util/atomic_file.h"
#include "core/util/file_move.h"
#include "core/util/helpers.h"
#include "core/util/io_error.h"
#include "core/util/line_reader.h"
#include "core/util/message_table_file.h"
#include "core/util/text.h"

namespace tessar {

namespace {

using namespace fm_main;
// Small enough for the processor's cache between reading and copying.
constexpr std::size_t kReadBuffer = std::size_t{256} << 10;

std::string Segment5(int32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%5.5d", static_cast<int>(n));
  return digits;
}

// One queue file's content, filled by the reading thread and written by the
// writer thread under its temporary name.
struct SegmentJob {
  enum class State { Free, Filling, Queued, Done, Failed };
  int32_t n = 0;
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  State state = State::Free;
  std::exception_ptr error;
  std::string tempPath;
  std::string finalPath;
};

// Writes queue files on a thread of its own while the caller reads and
// converts the next ones: copying into the file system is the larger part of
// the work (a second writer only contends with the reader on two cores).
// Files are renamed to their final names by the caller's thread, in the
// order of their numbers, each only after it has been written, synced and
// closed; after a failure none that follows is.
class QueueWriter {
 public:
  QueueWriter(const RunSettings& settings, const std::string& programName, const WriteFunction& write,
              std::size_t capacity, std::vector<std::string>& renamed, const std::function<void()>& pace)
      : settings_(settings),
        programName_(programName),
        write_(write),
        capacity_(capacity),
        renamed_(renamed),
        pace_(pace) {
    for (SegmentJob& job : jobs_) job.data = std::make_unique_for_overwrite<char[]>(capacity_);
    thread_ = std::thread([this] { WriterLoop(); });
  }

  ~QueueWriter() {
    Stop();
    // Whatever was not renamed is not complete: its temporary file goes.
    for (SegmentJob* job : pending_) {
      if (!job->tempPath.empty()) ::unlink(job->tempPath.c_str());
    }
  }

  std::size_t Capacity() const { return capacity_; }

  // A free buffer for segment n; renames the files written meanwhile.
  SegmentJob& Acquire(int32_t n) {
    std::unique_lock lock(mutex_);
    for (;;) {
      RenameWritten(lock);
      for (SegmentJob& job : jobs_) {
        if (job.state == SegmentJob::State::Free) {
          job.state = SegmentJob::State::Filling;
          job.n = n;
          job.size = 0;
          job.error = nullptr;
          job.tempPath.clear();
          return job;
        }
      }
      doneCv_.wait(lock);
    }
  }

  void Submit(SegmentJob& job) {
    job.finalPath = settings_.queueFolder + QueueFileName(settings_.runTimestamp, job.n, programName_);
    job.tempPath = settings_.queueFolder + QueueTempFileName(settings_.runTimestamp, job.n);
    {
      std::lock_guard lock(mutex_);
      job.state = SegmentJob::State::Queued;
      pending_.push_back(&job);
      queue_.push_back(&job);
    }
    workCv_.notify_one();
  }

  // Waits until every submitted file is written and renamed.
  void Drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
      RenameWritten(lock);
      if (pending_.empty()) return;
      doneCv_.wait(lock);
    }
  }

  // Writes segment n on this thread, for a line too long for a buffer: its
  // beginning, the rest of it from reader, a line end. Earlier files first.
  void WriteAlone(int32_t n, std::string_view beginning, LineReader* rest) {
    Drain();
    FileWriter writer(std::size_t{64} << 10, write_);
    const std::string finalPath =
        settings_.queueFolder + QueueFileName(settings_.runTimestamp, n, programName_);
    const std::string tempPath = settings_.queueFolder + QueueTempFileName(settings_.runTimestamp, n);
    try {
      writer.Create(tempPath, finalPath);
      writer.Write(beginning);
      std::string_view piece;
      bool complete = rest == nullptr;
      while (!complete && rest->Next(piece, complete)) {
        writer.Write(piece);
        pace_();
      }
      writer.Write("\r\n");
      writer.Close(true);
    } catch (...) {
      writer.Discard();
      throw;
    }
    Rename(tempPath, finalPath);
  }

 private:
  // The one being written, the one being filled, one ready in between.
  static constexpr std::size_t kBuffers = 3;

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      queue_.clear();
    }
    workCv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Rename(const std::string& tempPath, const std::string& finalPath) {
    if (std::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
      const int err = errno;
      ::unlink(tempPath.c_str());
      throw FileError(file_messages::kRenameFile, finalPath, err);
    }
    renamed_.push_back(finalPath);
  }

  // Renames, in order, the files written so far; raises the error of the
  // first one that failed. Called with the lock held.
  void RenameWritten(std::unique_lock<std::mutex>& lock) {
    (void)lock;
    while (!pending_.empty()) {
      SegmentJob& job = *pending_.front();
      if (job.state == SegmentJob::State::Failed) std::rethrow_exception(job.error);
      if (job.state != SegmentJob::State::Done) return;
      pending_.pop_front();
      job.state = SegmentJob::State::Free;
      const std::string tempPath = std::move(job.tempPath);
      job.tempPath.clear();
      Rename(tempPath, job.finalPath);
    }
  }

  void WriterLoop() {
    FileWriter writer(64, write_);
    for (;;) {
      SegmentJob* job;
      {
        std::unique_lock lock(mutex_);
        workCv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = queue_.front();
        queue_.pop_front();
      }
      std::exception_ptr error;
      try {
        writer.Create(job->tempPath, job->finalPath);
        writer.WriteThrough(std::string_view(job->data.get(), job->size));
        writer.Close(true);
      } catch (...) {
        writer.Discard();
        error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        job->error = error;
        if (error) job->tempPath.clear();
        job->state = error ? SegmentJob::State::Failed : SegmentJob::State::Done;
      }
      doneCv_.notify_all();
    }
  }

  const RunSettings& settings_;
  const std::string& programName_;
  const WriteFunction& write_;
  std::size_t capacity_;
  std::vector<std::string>& renamed_;  // final names, in order
  const std::function<void()>& pace_;
  std::array<SegmentJob, kBuffers> jobs_;
  std::mutex mutex_;
  std::condition_variable workCv_;
  std::condition_variable doneCv_;
  std::deque<SegmentJob*> queue_;    // submitted, not yet taken by a writer
  std::deque<SegmentJob*> pending_;  // submitted, not yet renamed, in order
  bool stop_ = false;
  std::thread thread_;
};

class Segmenter {
 public:
  Segmenter(const RunSettings& settings, const std::string& programName, const WriteFunction& write,
            std::vector<std::string>& renamed, const std::function<void()>& pace)
      : limit_(static_cast<int64_t>(settings.maxSegmentSizeKb) * 1024),
        writer_(settings, programName, write, BufferFor(limit_), renamed, pace),
        job_(&writer_.Acquire(0)) {}

  bool PassesLimit(std::size_t length) const {
    return static_cast<int64_t>(length) + static_cast<int64_t>(job_->size) + 2 > limit_;
  }
  // Bytes the open queue file can still take.
  std::size_t Room() const {
    const int64_t room = limit_ - static_cast<int64_t>(job_->size);
    return room > 0 ? static_cast<std::size_t>(room) : 0;
  }

  void WriteLine(std::string_view line) {
    Fit(line.size());
    if (line.size() + 2 > writer_.Capacity() - job_->size) {
      WriteAlone(line, nullptr);
      return;
    }
    char* p = job_->data.get() + job_->size;
    std::memcpy(p, line.data(), line.size());
    p[line.size()] = '\r';
    p[line.size() + 1] = '\n';
    job_->size += line.size() + 2;
  }

  // Whole lines, with CR LF whatever their line ends, copied by reader into
  // the open file's buffer in bulk; false when there were none.
  bool ReadRun(LineReader& reader) {
    bool full;
    const std::size_t length = reader.ReadCrLfRunInto(job_->data.get() + job_->size, Room(), full);
    job_->size += length;
    // An empty file takes the line however long: the line-by-line path.
    if (!full || job_->size == 0) return length > 0;
    StartNext();
    startedForNext_ = true;
    return true;
  }

  // A line known to pass the limit from its beginning: alone in its file.
  void WriteLongLine(std::string_view beginning, LineReader& reader) {
    Fit(beginning.size());
    WriteAlone(beginning, &reader);
  }

  // Converts line straight into the open file's buffer, with its line end;
  // false (fault set) when the converter refuses it.
  bool WriteConverted(const LineConverter& converter, std::string_view line, ConversionFault& fault) {
    constexpr std::size_t kRecord = ConvertedLineLength + 2;
    char local[kRecord];
    char* slot = writer_.Capacity() - job_->size >= kRecord ? job_->data.get() + job_->size : local;
    const int converted = converter.Convert(line, true, slot, &fault);
    if (converted < 0) return false;
    const auto length = static_cast<std::size_t>(converted);
    if (PassesLimit(length)) {
      if (slot != local) std::memcpy(local, slot, length);
      slot = local;
      Fit(length);
    }
    char* p = job_->data.get() + job_->size;
    if (slot != p) std::memcpy(p, slot, length);
    p[length] = '\r';
    p[length + 1] = '\n';
    job_->size += length + 2;
    return true;
  }

  // The last file is kept only when it holds at least one line.
  void Finish() {
    if (job_->size >= 2) writer_.Submit(*job_);
    writer_.Drain();
  }

 private:
  static std::size_t BufferFor(int64_t limit) {
    return static_cast<std::size_t>(std::max<int64_t>(limit, ConvertedLineLength + 2));
  }

  void Fit(std::size_t length) {
    // A file started because this line did not fit the one before is its place.
    if (startedForNext_ && job_->size == 0) return;
    if (PassesLimit(length)) {
      StartNext();
      startedForNext_ = false;
    }
  }

  void StartNext() {
    const int32_t n = job_->n;
    writer_.Submit(*job_);
    job_ = &writer_.Acquire(n + 1);
  }

  // The file being filled is empty (Fit just started it) and gets this line
  // only: written now, the next line starts the file after it, however long
  // that line is.
  void WriteAlone(std::string_view beginning, LineReader* rest) {
    writer_.WriteAlone(job_->n, beginning, rest);
    job_->n += 1;
    startedForNext_ = true;
  }

  int64_t limit_;
  QueueWriter writer_;
  SegmentJob* job_;
  bool startedForNext_ = false;
};

// Between lines, once more input has been read: the stop is checked and the
// progress reported, at most once per block read.
class Pacer {
 public:
  Pacer(const LineReader& reader, const SegmentationHooks& hooks, std::uint64_t total, std::string name)
      : reader_(reader),
        hooks_(hooks),
        progress_{RunProgress::Phase::Segmentation, 0, total, std::move(name)} {}

  void operator()() {
    const std::uint64_t read = reader_.InputOffset();
    if (read == last_) return;
    last_ = read;
    if (hooks_.stop && hooks_.stop->StopRequested()) throw RunStopped();
    Report(std::min(read, progress_.total));
  }

  void Report(std::uint64_t done) {
    progress_.done = done;
    if (hooks_.progress) hooks_.progress(progress_);
  }

 private:
  const LineReader& reader_;
  const SegmentationHooks& hooks_;
  RunProgress progress_;
  std::uint64_t last_ = 0;
};

void CopyLines(LineReader& reader, Segmenter& segmenter, Pacer& pace) {
  std::string_view piece;
  bool complete;
  std::string joined;
  for (;;) {
    pace();
    if (segmenter.ReadRun(reader)) continue;
    if (!reader.Next(piece, complete)) break;
    if (complete) {
      segmenter.WriteLine(piece);
      continue;
    }
    // A line longer than the reader's buffer: held until it is known to fit
    // or to pass the limit, so memory stays bounded by the limit.
    joined.assign(piece);
    while (!complete && !segmenter.PassesLimit(joined.size()) && reader.Next(piece, complete)) {
      joined.append(piece);
      pace();
    }
    if (complete) {
      segmenter.WriteLine(joined);
    } else {
      segmenter.WriteLongLine(joined, reader);
    }
  }
}

void ConvertLines(LineReader& reader, Segmenter& segmenter, const ConversionSettings& settings, RunLog& log,
                  Messages& messages, Pacer& pace) {
  const LineConverter converter(settings);
  std::string_view line;
  ConversionFault fault;
  for (;;) {
    pace();
    if (!reader.NextLine(line)) break;
    if (segmenter.WriteConverted(converter, line, fault)) continue;
    std::string refused = ">";
    refused += line;
    log.LogLine(refused, false);
    log.LogLine(converter.FaultMessage(fault, line, messages), false);
  }
}

}  // namespace

std::string QueueFileName(const std::string& runTimestamp, int32_t n, const std::string& programName) {
  std::string name = runTimestamp;
  name += QueueSeparator;
  name += Segment5(n);
  name += QueueSeparator;
  name += programName;
  return name;
}

std::string QueueTempFileName(const std::string& runTimestamp, int32_t n) {
  return ".seg-" + runTimestamp + "-" + Segment5(n) + ".tmp";
}

void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messages& messages) {
  SegmentInputFile(settings, conversion, programName, log, messages, SegmentationHooks{});
}

void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messages& messages,
                      const SegmentationHooks& hooks) {
  const std::string inputPath = settings.inputFolder + settings.inputFileName;
  // Missing or empty: nothing to do. A file that exists but cannot be read is
  // not skipped: opening it below raises, so it is reported, not left unsent.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(inputPath, ec)) return;
  const std::uint64_t size = std::filesystem::file_size(inputPath, ec);
  if (size == 0 || ec) return;

  log.LogLine(conversion ? Messaggio(messages, kMsg19) : Messaggio(messages, kMsg10), true);

  // Files of this run already under their final names; a stop takes them
  // back, so that the next run, which cuts the same file again, does not
  // send its lines twice.
  std::vector<std::string> renamed;
  try {
    LineReader reader(inputPath, kReadBuffer);
    Pacer pacer(reader, hooks, size, inputPath);
    const std::function<void()> pace = [&pacer] { pacer(); };
    pacer.Report(0);
    Segmenter segmenter(settings, programName, hooks.write, renamed, pace);
    if (conversion) {
      ConvertLines(reader, segmenter, *conversion, log, messages, pacer);
    } else {
      CopyLines(reader, segmenter, pacer);
    }
    segmenter.Finish();
    pacer.Report(size);
  } catch (const RunStopped&) {
    for (const std::string& path : renamed) ::unlink(path.c_str());
    throw;
  }
  if (const std::error_code synced = SyncFolder(settings.queueFolder))
    throw FileError(file_messages::kWritingFolder, settings.queueFolder, synced.value());

  const std::string backupPath =
      settings.backupOrigFolder + CompactTimestamp(true) + "-" + settings.inputFileName;
  if (MoveFile(inputPath, backupPath)) {
    throw Error(text::Formatta(Messaggio(messages, kMsg12), {inputPath}));
  }
}

}  // namespace tessar
