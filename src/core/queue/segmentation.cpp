#include "core/queue/segmentation.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/conversion/convert_line.h"
#include "core/i18n/message_table_main.h"
#include "core/queue/transactions_file.h"
#include "core/util/atomic_file.h"
#include "core/util/file_move.h"
#include "core/util/io_error.h"
#include "core/util/line_reader.h"
#include "core/util/message_table_file.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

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
  QueueWriter(const RunSettings& settings, const std::string& timestamp, const std::string& programName,
              const WriteFunction& write, std::size_t capacity, std::vector<std::string>& renamed,
              const std::function<void()>& pace)
      : settings_(settings),
        timestamp_(timestamp),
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
    job.finalPath = settings_.queueFolder + QueueFileName(timestamp_, job.n, programName_);
    job.tempPath = settings_.queueFolder + QueueTempFileName(timestamp_, job.n);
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
    const std::string finalPath = settings_.queueFolder + QueueFileName(timestamp_, n, programName_);
    const std::string tempPath = settings_.queueFolder + QueueTempFileName(timestamp_, n);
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

  // Never over a file already queued: that one would be lost.
  void Rename(const std::string& tempPath, const std::string& finalPath) {
    if (const std::error_code error = RenameNoReplace(tempPath, finalPath)) {
      ::unlink(tempPath.c_str());
      throw FileError(file_messages::kRenameFile, finalPath, error.value());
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
  const std::string& timestamp_;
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
  Segmenter(const RunSettings& settings, const std::string& timestamp, const std::string& programName,
            const WriteFunction& write, std::vector<std::string>& renamed, const std::function<void()>& pace)
      : limit_(static_cast<int64_t>(settings.maxSegmentSizeKb) * 1024),
        writer_(settings, timestamp, programName, write, BufferFor(limit_), renamed, pace),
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

  // Every line so far written and under its final name. The last file is
  // kept only when it holds at least one line; lines that come after go
  // into the next file.
  void Flush() {
    if (job_->size < 2) {
      writer_.Drain();
      return;
    }
    const int32_t n = job_->n;
    writer_.Submit(*job_);
    writer_.Drain();
    job_ = &writer_.Acquire(n + 1);
    startedForNext_ = false;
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
    // A refused clocking never reaches the portal: worth a warning.
    log.LogLine(refused, false, LogSeverity::Warning);
    log.LogLine(converter.FaultMessage(fault, line, messages), false, LogSeverity::Warning);
  }
}

// One working file cut into queue files and moved into backup-orig.
struct Cutter {
  const RunSettings& settings;
  const ConversionSettings* conversion;
  const std::string& programName;
  RunLog& log;
  Messages& messages;
  const SegmentationHooks& hooks;

  // Cuts workingPath, with timestamp for its queue files, then moves it into
  // backup-orig; displayPath names it in the log and in errors. Whatever
  // fails, a stop included, the queue files of this cut are removed, so that
  // the next run, which cuts the same lines again, sends each of them once;
  // the working file then goes back to restorePath when there is one and no
  // new file has taken that name, else it waits for the next run. The cut
  // record of the working file is written first unless recorded says it
  // stands already, and stays as long as the working file waits.
  void CutAndArchive(const std::string& workingPath, const TransactionsEntry& entry,
                     const std::string& timestamp, const std::string& displayPath,
                     const std::string* restorePath, bool recorded) const {
    log.LogLine(conversion ? Messaggio(messages, kConvertingFile) : Messaggio(messages, kLoadingFile), true);
    std::vector<std::string> renamed;  // this cut's files under their final names
    try {
      LineReader reader(OpenTransactionsFile(workingPath, entry, displayPath, messages), displayPath,
                        kReadBuffer);
      // Before any queue file of this cut takes its final name: the next
      // run then knows which queued files this working file made.
      if (!recorded) WriteCutRecord(settings, timestamp, workingPath, entry, displayPath, messages);
      Pacer pacer(reader, hooks, static_cast<std::uint64_t>(entry.size), displayPath);
      const std::function<void()> pace = [&pacer] { pacer(); };
      pacer.Report(0);
      Segmenter segmenter(settings, timestamp, programName, hooks.write, renamed, pace);
      const auto cutToTheEnd = [&] {
        if (conversion) {
          ConvertLines(reader, segmenter, *conversion, log, messages, pacer);
        } else {
          CopyLines(reader, segmenter, pacer);
        }
      };
      cutToTheEnd();
      // A collector that opened the file before it changed name may have
      // added lines since the end was reached: they are cut as well, until a
      // look finds nothing new. The last look is made holding the file's
      // lock, which a collector that keeps the file open takes around each
      // of its writes: none of its lines lands after that look.
      bool locked = false;
      for (;;) {
        segmenter.Flush();
        if (const std::error_code synced = SyncFolder(settings.queueFolder))
          throw FileError(file_messages::kWritingFolder, settings.queueFolder, synced.value());
        if (!reader.Resume()) break;  // after a Ctrl-Z nothing counts
        const std::uint64_t before = reader.InputOffset();
        cutToTheEnd();
        if (reader.InputOffset() != before) continue;
        if (locked) break;
        LockOutWriters(reader.Descriptor(), displayPath);
        locked = true;
      }
      pacer.Report(static_cast<std::uint64_t>(entry.size));
      Archive(workingPath, displayPath);
      DropCutRecord(settings, timestamp);
    } catch (...) {
      bool removed = true;
      for (const std::string& path : renamed) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) removed = false;
      }
      // The removals last before the file is offered again; where they did
      // not happen, the working file stays and the next run removes what is
      // left of this cut before cutting it again.
      if (removed && !renamed.empty() && SyncFolder(settings.queueFolder)) removed = false;
      if (removed && restorePath && !RenameNoReplace(workingPath, *restorePath))
        DropCutRecord(settings, timestamp);
      throw;
    }
  }

  // Takes the lock of the file open at fd, waiting for a collector's write
  // in progress; one that keeps it longer makes the move fail as a file
  // open in another program does. A file system without locks: no wait.
  void LockOutWriters(int fd, const std::string& displayPath) const {
    constexpr int kTries = 1000;  // 10 seconds
    for (int tries = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++tries) {
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      if (hooks.stop && hooks.stop->StopRequested()) throw RunStopped();
      if (tries == kTries) throw Error(text::Formatta(Messaggio(messages, kMoveFailed), {displayPath}));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Moves a working file whose lines are all queued into backup-orig.
  void Archive(const std::string& workingPath, const std::string& displayPath) const {
    const std::string backupPath =
        settings.backupOrigFolder + CompactTimestamp(true) + "-" + settings.inputFileName;
    if (MoveFile(workingPath, backupPath))
      throw Error(text::Formatta(Messaggio(messages, kMoveFailed), {displayPath}));
  }
};

}  // namespace

std::string QueueFileName(const std::string& runTimestamp, int32_t n, const std::string& programName) {
  std::string name = runTimestamp;
  name += QueueSeparator;
  name += Segment5(n);
  name += QueueSeparator;
  name += programName;
  return name;
}

std::string QueueTempFilePrefix(const std::string& runTimestamp) {
  return ".seg-" + runTimestamp + "-";
}

std::string QueueTempFileName(const std::string& runTimestamp, int32_t n) {
  return QueueTempFilePrefix(runTimestamp) + Segment5(n) + ".tmp";
}

void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messages& messages) {
  SegmentInputFile(settings, conversion, programName, log, messages, SegmentationHooks{});
}

void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messages& messages,
                      const SegmentationHooks& hooks) {
  const Cutter cutter{settings, conversion, programName, log, messages, hooks};
  // What a run that did not finish was cutting comes first: its lines are
  // older than the transactions file's, and it keeps its queue timestamp so
  // that its files take the place they had.
  DropOrphanCutRecords(settings);
  for (const WorkingInput& left : LeftoverWorkingInputs(settings)) {
    const auto entry = InspectTransactionsFile(left.path, messages);
    struct stat st {};
    if (CutRecordMatches(settings, left.timestamp, left.path)) {
      // Whatever that run queued is made again, whole: each line once.
      RemoveQueueFilesOf(settings.queueFolder, left.timestamp);
      if (entry) {
        cutter.CutAndArchive(left.path, *entry, left.timestamp, left.path, nullptr, true);
      } else {
        if (::lstat(left.path.c_str(), &st) == 0) cutter.Archive(left.path, left.path);
        DropCutRecord(settings, left.timestamp);
      }
      continue;
    }
    // No run of this program cut that file under that timestamp (another
    // account may have put it there, or a run stopped before its record was
    // written, when no queue file of it had its final name yet): the queued
    // files of the timestamp are not its own, and it is new input, queued
    // after all of them under a timestamp of its own.
    DropCutRecord(settings, left.timestamp);
    RemoveQueueFilesOf(settings.queueFolder, left.timestamp, false);
    if (entry) {
      const std::string timestamp = QueueTimestampAfter(settings, settings.runTimestamp);
      const std::string workingPath =
          settings.inputFolder + WorkingInputName(settings.inputFileName, timestamp);
      if (const std::error_code moved = RenameNoReplace(left.path, workingPath))
        throw Error(text::Formatta(Messaggio(messages, kMoveFailed), {left.path}) + " " +
                    SystemErrorText(moved.value()));
      cutter.CutAndArchive(workingPath, *entry, timestamp, workingPath, nullptr, false);
    } else if (::lstat(left.path.c_str(), &st) == 0) {
      cutter.Archive(left.path, left.path);  // empty, or a link leading nowhere
    }
  }

  const std::string inputPath = settings.inputFolder + settings.inputFileName;
  // Missing or empty: nothing to do. A name that must not be read is an
  // error, so that it is reported rather than left unsent.
  const auto entry = InspectTransactionsFile(inputPath, messages);
  if (!entry) return;
  // The file changes its name before it is read: a collector that opens the
  // transactions file for every line then starts a new one, and nothing it
  // writes lands in a file already cut.
  const std::string timestamp = QueueTimestampAfter(settings, settings.runTimestamp);
  const std::string workingPath = settings.inputFolder + WorkingInputName(settings.inputFileName, timestamp);
  if (const std::error_code moved = RenameNoReplace(inputPath, workingPath))
    throw Error(text::Formatta(Messaggio(messages, kMoveFailed), {inputPath}) + " " +
                SystemErrorText(moved.value()));
  cutter.CutAndArchive(workingPath, *entry, timestamp, inputPath, &inputPath, false);
}

}  // namespace tessar
