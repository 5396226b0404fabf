#include "core/run/segmentation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr std::size_t kMinBuffer = std::size_t{1} << 20;
constexpr std::size_t kMaxBuffer = std::size_t{4} << 20;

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
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fdatasync(out) != 0 && errno != EINVAL) ok = false;
  int err = errno;
  if (::close(out) != 0) ok = false;
  ::close(in);
  if (ok && ::unlink(source.c_str()) != 0) ok = false;
  if (!ok) {
    err = errno;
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
  Segmenter(const RunSettings& settings, const std::string& programName, std::size_t bufferSize,
            const WriteFunction& write)
      : limit_(static_cast<int64_t>(settings.maxSegmentSizeKb) * 1024),
        file_(settings, programName, bufferSize, write) {
    file_.Create(0);
  }

  // Starts a new queue file when `length` more bytes and a line end would
  // pass the limit.
  void Fit(std::size_t length) {
    if (static_cast<int64_t>(length) + size_ + 2 > limit_) {
      file_.Complete();
      file_.Create(++n_);
      size_ = 0;
    }
  }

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

  // A line longer than the reader's buffer, known to pass the limit from its
  // first piece: it goes alone into a new file, piece by piece.
  void WriteLongLine(std::string_view first, LineReader& reader) {
    Fit(first.size());
    FileWriter& w = file_.Writer();
    int64_t length = static_cast<int64_t>(first.size());
    w.Write(first);
    std::string_view piece;
    bool complete = false;
    while (!complete && reader.Next(piece, complete)) {
      w.Write(piece);
      length += static_cast<int64_t>(piece.size());
    }
    w.Write("\r\n");
    size_ += length + 2;
  }

  bool PassesLimit(std::size_t length) const { return static_cast<int64_t>(length) + size_ + 2 > limit_; }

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
  while (reader.Next(piece, complete)) {
    if (complete) {
      segmenter.WriteLine(piece);
    } else if (segmenter.PassesLimit(piece.size())) {
      segmenter.WriteLongLine(piece, reader);
    } else {
      // Only with a limit above the reader's buffer.
      joined.assign(piece);
      while (!complete && reader.Next(piece, complete)) joined.append(piece);
      segmenter.WriteLine(joined);
    }
  }
}

void ConvertLines(LineReader& reader, Segmenter& segmenter, const ConversionSettings& settings, RunLog& log,
                  Messaggi& messaggi) {
  const LineConverter converter(settings);
  std::string_view line;
  char record[ConvertedLineLength];
  ConversionFault fault;
  while (reader.NextLine(line)) {
    const int length = converter.Convert(line, true, record, &fault);
    if (length < 0) {
      std::string refused = ">";
      refused += line;
      log.LogLine(refused, false);
      log.LogLine(converter.FaultMessage(fault, line, messaggi), false);
      continue;
    }
    segmenter.WriteLine(std::string_view(record, static_cast<std::size_t>(length)));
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

  // A piece of an overlong line must be known to pass the limit: the
  // reader's buffer holds at least a whole segment.
  const int64_t limit = static_cast<int64_t>(settings.maxSegmentSizeKb) * 1024;
  const std::size_t bufferSize =
      std::clamp<std::size_t>(limit > 0 ? static_cast<std::size_t>(limit) : 0, kMinBuffer, kMaxBuffer);
  {
    LineReader reader(inputPath, bufferSize);
    Segmenter segmenter(settings, programName, bufferSize, hooks.write);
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
