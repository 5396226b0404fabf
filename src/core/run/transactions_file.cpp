/*
 * Inspects, opens and names the transactions file and its working copies, and chooses queue
 * timestamps. InspectTransactionsFile records the identity of the entry and of its target once.
 * OpenTransactionsFile then reopens by path and refuses anything whose identity has changed, so
 * inspection must come first. Working copies carry the input name plus a 17-digit timestamp.
 * QueueTimestampAfter weighs those timestamps against the queued file names to pick one above all
 * in use, and RemoveQueueFilesOf deletes the complete and temporary queue files of one timestamp.
 */
#include "core/run/transactions_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "core/i18n/message_table_operazioni.h"
#include "core/run/segmentation.h"
#include "core/util/io_error.h"
#include "core/util/text.h"

namespace tessar {

namespace {

// Seventeen digits, read by NextMillisecond as year (4), month, day, hour, minute and second (2
// each), then milliseconds (3).
constexpr std::size_t kTimestampLength = 17;
constexpr std::string_view kWorkingSuffix = ".tessar-cut";

// Only the digits are checked here; whether they form a real date matters only in NextMillisecond.
bool IsTimestamp(std::string_view s) {
  return s.size() == kTimestampLength &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// For an input named trans.txt the prefix is ".trans.txt-", so working copies are hidden names
// beside the input.
std::string WorkingPrefix(const std::string& inputFileName) {
  return "." + inputFileName + "-";
}

// Calls f with every name in folder; false when it cannot be listed.
template <typename F>
bool ForEachName(const std::string& folder, F&& f) {
  // Entries come in directory order, "." and ".." included; callers filter by prefix and sort
  // where order matters.
  DIR* d = ::opendir(folder.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) f(std::string_view(e->d_name));
  ::closedir(d);
  return true;
}

Error NotRegular(const std::string& path, Messages& messages) {
  return Error(text::Formatta(Messaggio(messages, operazioni::kTrans02), {path}));
}

}  // namespace

// An absent or empty file gives nullopt, meaning nothing to send; other lookup failures and
// non-regular files throw.
std::optional<TransactionsEntry> InspectTransactionsFile(const std::string& path, Messages& messages) {
  struct stat entry {};
  // lstat looks at the entry itself, so a link is noticed rather than followed.
  if (::lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw FileError("impossibile aprire il file", path, errno);
  }
  // For a plain entry the entry and the file share one identity.
  struct stat file = entry;
  const bool link = S_ISLNK(entry.st_mode);
  if (link) {
    // Whoever may plant a link in the folder must not make the program send
    // what only the program may read.
    if (entry.st_uid != ::geteuid() && entry.st_uid != 0)
      throw Error(text::Formatta(Messaggio(messages, operazioni::kTrans01), {path}));
    // stat follows the link; a dangling link counts as no file.
    if (::stat(path.c_str(), &file) != 0) {
      if (errno == ENOENT) return std::nullopt;
      throw FileError("impossibile aprire il file", path, errno);
    }
  }
  if (!S_ISREG(file.st_mode)) throw NotRegular(path, messages);
  if (file.st_size == 0) return std::nullopt;
  // The entry's identity catches a renamed or replaced name; the target's identity catches a link
  // turned elsewhere.
  return TransactionsEntry{link, entry.st_dev, entry.st_ino, file.st_dev, file.st_ino, file.st_size};
}

int OpenTransactionsFile(const std::string& path, const TransactionsEntry& entry,
                         const std::string& displayPath, Messages& messages) {
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0) throw FileError("impossibile aprire il file", displayPath, errno);
  // The name must still be the same entry, link or not, as when it was inspected.
  if (now.st_dev != entry.entryDevice || now.st_ino != entry.entryInode || S_ISLNK(now.st_mode) != entry.link)
    throw NotRegular(displayPath, messages);
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (entry.link ? 0 : O_NOFOLLOW));
  if (fd < 0) throw FileError("impossibile aprire il file", displayPath, errno);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    // errno is kept before close can overwrite it.
    const int err = errno;
    ::close(fd);
    throw FileError("impossibile aprire il file", displayPath, err);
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

// trans.txt with timestamp T gives ".trans.txt-T.tessar-cut".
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
    if (!name.starts_with(prefix) || !name.ends_with(kWorkingSuffix)) return;
    // The part between prefix and suffix must be a full timestamp, or the name is ignored.
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - kWorkingSuffix.size());
    // The folder is joined directly, so it carries its own trailing separator.
    if (IsTimestamp(middle)) found.push_back({settings.inputFolder + std::string(name), std::string(middle)});
  });
  std::sort(found.begin(), found.end(),
            [](const WorkingInput& a, const WorkingInput& b) { return a.timestamp < b.timestamp; });
  return found;
}

std::string NextMillisecond(std::string_view timestamp) {
  using namespace std::chrono;
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (timestamp[i] - '0');
    return value;
  };
  // For example, a timestamp ending at hour 23, minute 59, second 59 and millisecond 999 rolls to
  // 000000000 of the next day, with month and year carried by the calendar.
  if (IsTimestamp(timestamp)) {
    const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(4, 2))),
                              day(static_cast<unsigned>(number(6, 2)))};
    const int h = number(8, 2), m = number(10, 2), s = number(12, 2);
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
      // A result wider than 17 characters, such as a year past 9999, falls through to plain
      // counting.
      if (std::string_view(out).size() == kTimestampLength) return out;
    }
  }
  // No valid time: the next number, same width.
  std::string next(timestamp);
  // Counts from the right: "…0999" becomes "…1000", all nines wrap to all zeros at the same width,
  // and a non-digit becomes '0'.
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

// Returns timestamp when it is above every timestamp in use; otherwise it returns one millisecond
// past the greatest.
std::string QueueTimestampAfter(const RunSettings& settings, const std::string& timestamp) {
  std::string greatest;
  const auto consider = [&greatest](std::string_view candidate) {
    if (IsTimestamp(candidate) && candidate > greatest) greatest = candidate;
  };
  ForEachName(settings.queueFolder, [&](std::string_view name) {
    if (name.size() > kTimestampLength && name[kTimestampLength] == QueueSeparator)
      consider(name.substr(0, kTimestampLength));
  });
  for (const WorkingInput& w : LeftoverWorkingInputs(settings)) consider(w.timestamp);
  // Strings of equal width compare like numbers; an equal timestamp still moves on.
  if (greatest.empty() || timestamp > greatest) return timestamp;
  return NextMillisecond(greatest);
}

// Names are gathered before any unlink, so no deletion happens while the directory is still being
// read.
void RemoveQueueFilesOf(const std::string& queueFolder, std::string_view timestamp) {
  const std::string complete = std::string(timestamp) + QueueSeparator;
  const std::string temporary = QueueTempFilePrefix(std::string(timestamp));
  std::vector<std::string> names;
  ForEachName(queueFolder, [&](std::string_view name) {
    if (name.starts_with(complete) || name.starts_with(temporary)) names.emplace_back(name);
  });
  for (const std::string& name : names) {
    const std::string path = queueFolder + name;
    // A file already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      throw FileError("impossibile eliminare il file", path, errno);
  }
}

}  // namespace tessar
