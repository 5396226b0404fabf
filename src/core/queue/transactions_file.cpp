/*
 * Keeps the record of which file a run is cutting, so that a restart can tell its own leftover
 * work from anything else placed in the input folder. InspectTransactionsFile and
 * OpenTransactionsFile check the transactions file twice: once by name, then again on the open
 * descriptor. This catches a name swapped between the two steps. While a run cuts the file it sits
 * under WorkingInputName. Its device, inode and birth time go into a cut record in the save folder
 * through WriteCutRecord, and a later run trusts a leftover working file only when
 * CutRecordMatches confirms the record. QueueTimestampAfter and NextMillisecond keep every run's
 * queue timestamps above those already queued or pending.
 */
#include "core/queue/transactions_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "core/i18n/message_table_operazioni.h"
#include "core/queue/segmentation.h"
#include "core/util/atomic_file.h"
#include "core/util/io_error.h"
#include "core/util/message_table_file.h"
#include "core/util/text.h"

namespace tessar {

namespace {

// Four digits of year, then two each of month, day, hour, minute and second, then three of
// milliseconds: 4+2+2+2+2+2+3.
constexpr std::size_t kTimestampLength = 17;
constexpr std::string_view kWorkingSuffix = ".tessar-cut";

// Only the width and the digits are checked, not that they form a real time. Because the width is
// fixed, comparing two such strings as text orders them in time.
bool IsTimestamp(std::string_view s) {
  return s.size() == kTimestampLength &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// With an input file name of tx, working names look like .tx-<17 digits>.tessar-cut. The leading
// dot hides them from a plain listing.
std::string WorkingPrefix(const std::string& inputFileName) {
  return "." + inputFileName + "-";
}

// Calls f with every name in folder; false when it cannot be listed.
template <typename F>
bool ForEachName(const std::string& folder, F&& f) {
  // The listing includes . and ..; every caller filters by prefix, so these never match. The
  // callers here ignore the false return, so a folder that cannot be listed behaves as an empty
  // one.
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) f(std::string_view(e->d_name));
  ::closedir(d);
  return true;
}

Error NotRegular(const std::string& path, Messages& messages) {
  return Error(text::Formatta(Messaggio(messages, operazioni::kTransactionsFileNotRegular), {path}));
}

constexpr std::string_view kCutRecordPrefix = ".cut-";

// What tells one file from any other, then or later: an inode number freed
// by a file moved away may be given to a new one, its birth time is not
// (where the file system keeps none, it counts as 0 on both sides).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birthSeconds = 0;
  std::uint64_t birthNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Of the name itself, never of what a link leads to; nothing when the name
// cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // AT_SYMLINK_NOFOLLOW describes the name itself, so a link planted under a working name is told
  // apart from the file it leads to.
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &st) != 0)
    return std::nullopt;
  FileIdentity id;
  id.device = ::makedev(st.stx_dev_major, st.stx_dev_minor);
  id.inode = st.stx_ino;
  // When the file system returns no birth time, both fields stay 0, and a comparison then rests on
  // device and inode alone.
  if (st.stx_mask & STATX_BTIME) {
    id.birthSeconds = st.stx_btime.tv_sec;
    id.birthNanoseconds = st.stx_btime.tv_nsec;
  }
  return id;
}

// One line of four decimal fields separated by spaces, for example 2049 1234 0 0 followed by a
// newline. ParseRecord accepts exactly this shape.
std::string RecordText(const FileIdentity& id) {
  return std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.birthSeconds) +
         " " + std::to_string(id.birthNanoseconds) + "\n";
}

// The identity a whole record holds; nothing for a partial or foreign text.
std::optional<FileIdentity> ParseRecord(std::string_view text) {
  // A record cut short while it was being written lacks the final newline and is rejected here, so
  // it never matches.
  if (!text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  FileIdentity id;
  const char* p = text.data();
  const char* const end = p + text.size();
  // Each field must hold at least one digit, and must be followed by exactly one space, or by the
  // end of the text for the last field. Extra text or a value out of range for its type yields
  // nothing.
  const auto field = [&](auto& value, bool last) {
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == p) return false;
    p = next;
    if (last) return p == end;
    if (p == end || *p != ' ') return false;
    ++p;
    return true;
  };
  if (!field(id.device, false) || !field(id.inode, false) || !field(id.birthSeconds, false) ||
      !field(id.birthNanoseconds, true))
    return std::nullopt;
  return id;
}

// The record's text, never blocking on nor following what stands at its
// name; nothing when it is not a small regular file.
std::optional<std::string> ReadRecord(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting when a pipe stands at the name. O_NOFOLLOW makes the
  // open fail on a link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[128];
    std::size_t size = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer + size, sizeof buffer - size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      size += static_cast<std::size_t>(n);
      // A full buffer means the file holds at least 128 bytes, far more than any record, so the
      // text is dropped and treated as foreign.
      if (size == sizeof buffer) break;
    }
    if (size < sizeof buffer) text.emplace(buffer, size);
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<TransactionsEntry> InspectTransactionsFile(const std::string& path, Messages& messages) {
  struct stat entry {};
  // lstat looks at the name itself. A missing name is an ordinary absence; any other failure is
  // raised as an error.
  if (::lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError(file_messages::kOpenFile, path, errno);
  }
  struct stat file = entry;
  const bool link = S_ISLNK(entry.st_mode);
  if (link) {
    // Whoever may plant a link in the folder must not make the program send
    // what only the program may read.
    if (entry.st_uid != ::geteuid() && entry.st_uid != 0)
      throw Error(text::Formatta(Messaggio(messages, operazioni::kTransactionsFileIsLink), {path}));
    if (::stat(path.c_str(), &file) != 0) {
      // A link whose target has gone counts as no transactions file, not as an error.
      if (errno == ENOENT) return std::nullopt;
      throw FileError(file_messages::kOpenFile, path, errno);
    }
  }
  if (!S_ISREG(file.st_mode)) throw NotRegular(path, messages);
  if (file.st_size == 0) return std::nullopt;
  // Both identities are kept. The entry pair lets a later open confirm that the name is unchanged;
  // the file pair confirms what the name now leads to.
  return TransactionsEntry{link, entry.st_dev, entry.st_ino, file.st_dev, file.st_ino, file.st_size};
}

int OpenTransactionsFile(const std::string& path, const TransactionsEntry& entry,
                         const std::string& displayPath, Messages& messages) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0) throw FileError(file_messages::kOpenFile, displayPath, errno);
  // A rename keeps device and inode, so the working name passes this check. A file that replaced
  // it, or a link that replaced a file, fails.
  if (now.st_dev != entry.entryDevice || now.st_ino != entry.entryInode || S_ISLNK(now.st_mode) != entry.link)
    throw NotRegular(displayPath, messages);
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (entry.link ? 0 : O_NOFOLLOW));
  if (fd < 0) throw FileError(file_messages::kOpenFile, displayPath, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int err = errno;
    ::close(fd);
    throw FileError(file_messages::kOpenFile, displayPath, err);
  }
  // The link may have been turned elsewhere since it was looked at.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != entry.fileDevice || opened.st_ino != entry.fileInode) {
    ::close(fd);
    throw NotRegular(displayPath, messages);
  }
  // Reads of a regular file never wait anyway; the flag only kept the open
  // from waiting on a pipe.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Concatenates the prefix, the timestamp and the suffix. LeftoverWorkingInputs splits names of
// this shape apart again.
std::string WorkingInputName(const std::string& inputFileName, std::string_view queueTimestamp) {
  std::string name = WorkingPrefix(inputFileName);
  name += queueTimestamp;
  name += kWorkingSuffix;
  return name;
}

std::vector<WorkingInput> LeftoverWorkingInputs(const RunSettings& settings) {
  std::vector<WorkingInput> found;
  const std::string prefix = WorkingPrefix(settings.inputFileName);
  ForEachName(settings.inputFolder, [&](std::string_view name) {
    // The middle part must be exactly a 17-digit timestamp. Any other name that shares the prefix
    // and suffix is ignored.
    if (!name.starts_with(prefix) || !name.ends_with(kWorkingSuffix)) return;
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - kWorkingSuffix.size());
    // The path is formed by plain concatenation, so inputFolder is used with its trailing
    // separator.
    if (IsTimestamp(middle)) found.push_back({settings.inputFolder + std::string(name), std::string(middle)});
  });
  // Sorting as text is sorting in time, so the oldest leftover is cut first.
  std::sort(found.begin(), found.end(),
            [](const WorkingInput& a, const WorkingInput& b) { return a.timestamp < b.timestamp; });
  return found;
}

// The fields are taken as wall-clock values with no time zone; only the order of the results
// matters.
std::string NextMillisecond(std::string_view timestamp) {
  using namespace std::chrono;
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (timestamp[i] - '0');
    return value;
  };
  if (IsTimestamp(timestamp)) {
    const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(4, 2))),
                              day(static_cast<unsigned>(number(6, 2)))};
    const int h = number(8, 2), m = number(10, 2), s = number(12, 2);
    // A time field of 235959999 becomes 000000000 on the next day, and calendar arithmetic carries
    // the change through month and year.
    if (date.ok() && h < 24 && m < 60 && s < 60) {
      // The wall-clock fields counted as they stand, with no time zone: only
      // their order matters.
      const auto next =
          sys_days(date) + hours(h) + minutes(m) + seconds(s) + milliseconds(number(14, 3)) + milliseconds(1);
      const auto days = floor<std::chrono::days>(next);
      const year_month_day d(days);
      const hh_mm_ss<milliseconds> t(next - days);
      char out[32];
      std::snprintf(out, sizeof out, "%04d%02u%02u%02d%02d%02d%03d", static_cast<int>(d.year()),
                    static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()),
                    static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()),
                    static_cast<int>(t.seconds().count()), static_cast<int>(t.subseconds().count()));
      // A year past 9999 prints more than 17 characters. That case falls back to counting, like
      // text that is not a valid time.
      if (std::string_view(out).size() == kTimestampLength) return out;
    }
  }
  // No valid time: the next number, same width.
  std::string next(timestamp);
  // Counts up by one in decimal from the right. Each 9 turns to 0 and carries left, and a
  // non-digit becomes 0. 99999999999999999 wraps to all zeros.
  for (std::size_t i = next.size(); i-- > 0;) {
    if (next[i] == '9') {
      next[i] = '0';
    } else {
      next[i] = static_cast<char>(next[i] < '0' || next[i] > '9' ? '0' : next[i] + 1);
      break;
    }
  }
  return next;
}

std::string QueueTimestampAfter(const RunSettings& settings, const std::string& timestamp) {
  std::string greatest;
  const auto consider = [&greatest](std::string_view candidate) {
    if (IsTimestamp(candidate) && candidate > greatest) greatest = candidate;
  };
  ForEachName(settings.queueFolder, [&](std::string_view name) {
    // Only names with a separator right after a 17-character start count as queue files. Temporary
    // names hold no separator and are left out.
    if (name.size() > kTimestampLength && name[kTimestampLength] == QueueSeparator)
      consider(name.substr(0, kTimestampLength));
  });
  for (const WorkingInput& w : LeftoverWorkingInputs(settings)) consider(w.timestamp);
  // A timestamp equal to the greatest one is raised too, so two runs in the same millisecond still
  // get distinct names.
  if (greatest.empty() || timestamp > greatest) return timestamp;
  return NextMillisecond(greatest);
}

void RemoveQueueFilesOf(const std::string& queueFolder, std::string_view timestamp, bool completeToo) {
  const std::string complete = std::string(timestamp) + QueueSeparator;
  const std::string temporary = QueueTempFilePrefix(std::string(timestamp));
  std::vector<std::string> names;
  // Names are gathered before any removal, so unlinking never runs while the folder is being
  // listed. Temporary files always match; complete ones match only with completeToo.
  ForEachName(queueFolder, [&](std::string_view name) {
    if ((completeToo && name.starts_with(complete)) || name.starts_with(temporary)) names.emplace_back(name);
  });
  for (const std::string& name : names) {
    const std::string path = queueFolder + name;
    // A file already gone is fine, so removal can run again after an interrupted attempt.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw FileError(file_messages::kRemoveFile, path, errno);
  }
}

std::string CutRecordPath(const RunSettings& settings, std::string_view timestamp) {
  std::string path = settings.saveFolder;
  path += kCutRecordPrefix;
  path += timestamp;
  return path;
}

void WriteCutRecord(const RunSettings& settings, std::string_view timestamp, const std::string& workingPath,
                    const TransactionsEntry& entry, const std::string& displayPath, Messages& messages) {
  // Confirms that the rename moved the inspected entry itself. Otherwise the record would vouch
  // for a file that was never checked.
  const auto id = IdentityOf(workingPath);
  if (!id || id->device != static_cast<std::uint64_t>(entry.entryDevice) ||
      id->inode != static_cast<std::uint64_t>(entry.entryInode))
    throw NotRegular(displayPath, messages);
  const std::string path = CutRecordPath(settings, timestamp);
  // One left by a run that could not finish writing it names nothing.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw FileError(file_messages::kRemoveFile, path, errno);
  // O_EXCL together with the unlink just before ensures the record is a new file created here,
  // never an existing file or a link target written through.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw FileError(file_messages::kCreateFile, path, errno);
  const std::string text = RecordText(*id);
  std::size_t done = 0;
  int error = 0;
  // Partial writes continue from the current offset, and EINTR is retried. Any other error stops
  // the loop with errno saved.
  while (done < text.size() && error == 0) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      error = errno;
    }
  }
  // fsync of the file and then of the folder makes the record durable before any queue file can
  // take its final name.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error == 0) {
    if (const std::error_code synced = SyncFolder(settings.saveFolder)) error = synced.value();
  }
  if (error != 0) {
    ::unlink(path.c_str());
    throw FileError(file_messages::kWritingFile, path, error);
  }
}

bool CutRecordMatches(const RunSettings& settings, std::string_view timestamp,
                      const std::string& workingPath) {
  const auto text = ReadRecord(CutRecordPath(settings, timestamp));
  if (!text) return false;
  const auto recorded = ParseRecord(*text);
  const auto now = IdentityOf(workingPath);
  // All four fields must agree, so a new file that reuses a freed inode still fails on its birth
  // time where one is kept.
  return recorded && now && *recorded == *now;
}

void DropCutRecord(const RunSettings& settings, std::string_view timestamp) {
  (void)::unlink(CutRecordPath(settings, timestamp).c_str());
}

void DropOrphanCutRecords(const RunSettings& settings) {
  std::vector<std::string> timestamps;
  ForEachName(settings.saveFolder, [&](std::string_view name) {
    if (name.starts_with(kCutRecordPrefix) && IsTimestamp(name.substr(kCutRecordPrefix.size())))
      timestamps.emplace_back(name.substr(kCutRecordPrefix.size()));
  });
  for (const std::string& timestamp : timestamps) {
    struct stat st {};
    const std::string working = settings.inputFolder + WorkingInputName(settings.inputFileName, timestamp);
    // Only a working name that is certainly absent drops the record. Any other lstat failure keeps
    // it for a later run.
    if (::lstat(working.c_str(), &st) != 0 && errno == ENOENT) DropCutRecord(settings, timestamp);
  }
}

}  // namespace tessar
