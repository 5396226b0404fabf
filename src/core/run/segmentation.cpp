#include "core/run/segmentation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/conversion/convert_line.h"
#include "core/util/file_move.h"
#include "core/util/helpers.h"
#include "core/util/io_error.h"
#include "core/util/line_reader.h"
#include "core/util/text.h"

namespace tessar {

namespace {

constexpr std::string_view kUnit = "TESSARfmMain";
// Small enough for the processor's cache between reading and writing.
constexpr std::size_t kReadBuffer = std::size_t{256} << 10;
constexpr std::size_t kWriteBuffer = std::size_t{256} << 10;
constexpr std::size_t kWriteThrough = std::size_t{32} << 10;

std::string Segment5(int32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%5.5d", static_cast<int>(n));
  return digits;
}

// Makes the renames in folder durable before the transactions file leaves.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ErroreFile("impossibile aprire la cartella", folder, errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0 && err != EINVAL) throw ErroreFile("errore di scrittura della cartella", folder, err);
}

// Copies source to a new target, then removes source; on any failure the
// target is removed again and errno tells why.
bool CopyThenUnlink(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    errno = err;
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w > 0) {
        done += w;
      } else if (w == 0 || errno != EINTR) {
        if (w == 0) errno = ENOSPC;
        ok = false;
      }
    }
  }
  if (ok && ::fdatasync(out) != 0 && errno != EINVAL) ok = false;
  int err = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::close(in);
  if (ok && ::unlink(source.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(target.c_str());
    errno = err;
  }
  return ok;
}

// The queue file being written: a temporary name until it is complete.
class QueueFile {
 public:
  QueueFile(const RunSettings& settings, const std::string& programName, std::size_t bufferSize,
            const WriteFunction& write)
      : settings_(settings), programName_(programName), writer_(bufferSize, write) {}
  ~QueueFile() {
    if (writer_.IsOpen()) writer_.Discard();
  }

  FileWriter& Writer() { return writer_; }

  void Create(int32_t n) {
    finalPath_ = settings_.queueFolder + QueueFileName(settings_.runTimestamp, n, programName_);
    writer_.Create(settings_.queueFolder + QueueTempFileName(settings_.runTimestamp, n), finalPath_);
  }

  void Complete() {
    const std::string tempPath = writer_.Path();
    try {
      writer_.Close(true);
    } catch (...) {
      writer_.Discard();
      throw;
    }
    if (std::rename(tempPath.c_str(), finalPath_.c_str()) != 0) {
      const int err = errno;
      ::unlink(tempPath.c_str());
      throw ErroreFile("impossibile rinominare il file", finalPath_, err);
    }
  }

  // The last file: kept only when it holds at least one line.
  void Finish() {
    if (writer_.Size() < 2) {
      writer_.Discard();
    } else {
      Complete();
    }
  }

 private:
  const RunSettings& settings_;
  const std::string& programName_;
  FileWriter writer_;
  std::string finalPath_;
};

class Segmenter {
 public:
  Segmenter(const RunSettings& settings, const std::string& programName, const WriteFunction& write)
      : limit_(static_cast<int64_t>(settings.maxSegmentSizeKb) * 1024),
        file_(settings, programName, kWriteBuffer, write) {
    file_.Create(0);
  }

  // Starts a new queue file when `length` more bytes and a line end would
  // pass the limit.
  void Fit(std::size_t length) {
    if (PassesLimit(length)) {
      file_.Complete();
      file_.Create(++n_);
      size_ = 0;
    }
  }
  bool PassesLimit(std::size_t length) const { return static_cast<int64_t>(length) + size_ + 2 > limit_; }
  // Bytes the open queue file can still take.
  std::size_t Room() const { return size_ < limit_ ? static_cast<std::size_t>(limit_ - size_) : 0; }

  void WriteLine(std::string_view line) {
    Fit(line.size());
    FileWriter& w = file_.Writer();
    const std::size_t need = line.size() + 2;
    if (need <= w.BufferSize()) {
      char* p = w.Reserve(need);
      std::memcpy(p, line.data(), line.size());
      p[line.size()] = '\r';
      p[line.size() + 1] = '\n';
      w.Commit(need);
    } else {
      w.Write(line);
      w.Write("\r\n");
    }
    size_ += static_cast<int64_t>(need);
  }

  // Lines that fit in Room() and already stand as they are written: a long
  // run goes to the file from the reader's buffer, without a copy.
  void WriteRun(std::string_view run) {
    if (run.size() >= kWriteThrough) {
      file_.Writer().WriteThrough(run);
    } else {
      file_.Writer().Write(run);
    }
    size_ += static_cast<int64_t>(run.size());
  }

  // A line known to pass the limit from its beginning: it goes alone into a
  // new file, the rest of it streamed from the reader.
  void WriteLongLine(std::string_view beginning, LineReader& reader) {
    Fit(beginning.size());
    FileWriter& w = file_.Writer();
    int64_t length = static_cast<int64_t>(beginning.size());
    w.Write(beginning);
    std::string_view piece;
    bool complete = false;
    while (!complete && reader.Next(piece, complete)) {
      w.Write(piece);
      length += static_cast<int64_t>(piece.size());
    }
    w.Write("\r\n");
    size_ += length + 2;
  }

  // A converted record: made in the queue file's buffer, moved to the next
  // file when it does not fit.
  template <typename Convert>
  bool ConvertInPlace(Convert convert) {
    FileWriter& w = file_.Writer();
    char* p = w.Reserve(ConvertedLineLength + 2);
    const int length = convert(p);
    if (length < 0) return false;
    const std::size_t n = static_cast<std::size_t>(length);
    if (PassesLimit(n)) {
      char record[ConvertedLineLength];
      std::memcpy(record, p, n);
      Fit(n);
      p = w.Reserve(ConvertedLineLength + 2);
      std::memcpy(p, record, n);
    }
    p[n] = '\r';
    p[n + 1] = '\n';
    w.Commit(n + 2);
    size_ += static_cast<int64_t>(n) + 2;
    return true;
  }

  void Finish() { file_.Finish(); }

 private:
  int64_t limit_;
  QueueFile file_;
  int32_t n_ = 0;
  int64_t size_ = 0;
};

void CopyLines(LineReader& reader, Segmenter& segmenter) {
  std::string_view piece;
  bool complete;
  std::string joined;
  for (;;) {
    const std::string_view run = reader.NextCrLfRun(segmenter.Room());
    if (!run.empty()) {
      segmenter.WriteRun(run);
      continue;
    }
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
    }
    if (complete) {
      segmenter.WriteLine(joined);
    } else {
      segmenter.WriteLongLine(joined, reader);
    }
  }
}

void ConvertLines(LineReader& reader, Segmenter& segmenter, const ConversionSettings& settings, RunLog& log,
                  Messaggi& messaggi) {
  const LineConverter converter(settings);
  std::string_view line;
  ConversionFault fault;
  while (reader.NextLine(line)) {
    if (segmenter.ConvertInPlace([&](char* out) { return converter.Convert(line, true, out, &fault); })) continue;
    std::string refused = ">";
    refused += line;
    log.LogLine(refused, false);
    log.LogLine(converter.FaultMessage(fault, line, messaggi), false);
  }
}

// A plain move that never replaces the target; across file systems the file
// is copied first, as a move between volumes does.
bool MoveInputFile(const std::string& source, const std::string& target) {
  if (SpostaFile(source, target)) return true;
  return errno == EXDEV && CopyThenUnlink(source, target);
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
                      const std::string& programName, RunLog& log, Messaggi& messaggi) {
  SegmentInputFile(settings, conversion, programName, log, messaggi, SegmentationHooks{});
}

void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messaggi& messaggi,
                      const SegmentationHooks& hooks) {
  const std::string inputPath = settings.inputFolder + settings.inputFileName;
  if (DimensioneFile(inputPath) <= 0) return;

  log.LogLine(conversion ? messaggi.Messaggio(kUnit, "msg19", "conversione file in corso ...")
                         : messaggi.Messaggio(kUnit, "msg10", "caricamento file in corso ..."),
              true);

  {
    LineReader reader(inputPath, kReadBuffer);
    Segmenter segmenter(settings, programName, hooks.write);
    if (conversion) {
      ConvertLines(reader, segmenter, *conversion, log, messaggi);
    } else {
      CopyLines(reader, segmenter);
    }
    segmenter.Finish();
  }
  SyncFolder(settings.queueFolder);

  const std::string backupPath =
      settings.backupOrigFolder + TimestampCompatto(true) + "-" + settings.inputFileName;
  if (!MoveInputFile(inputPath, backupPath)) {
    throw Errore(text::Formatta(
        messaggi.Messaggio(kUnit, "msg12",
                           "non riuscito spostamento file \"%s\". verificare che non sia aperto da "
                           "un'altra applicazione e che l'utente corrente abbia i diritti di scrittura "
                           "sul file."),
        {inputPath}));
  }
}

}  // namespace tessar
