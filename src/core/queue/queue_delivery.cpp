#include "core/queue/queue_delivery.h"

#include <dirent.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <thread>

#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_main.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/queue/queue_overview.h"
#include "core/util/error.h"
#include "core/util/file_move.h"
#include "core/util/file_reader.h"
#include "core/util/folders.h"
#include "core/util/io_error.h"
#include "core/util/joined_text.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {
using namespace fm_main;

struct QueueListing {
  std::vector<std::string> files;
  // Entries with a queue name that are not files: folders, pipes, devices,
  // links (never followed, wherever they point).
  std::vector<std::string> others;
};

void SortIgnoringCase(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return text::LessIgnoreCase(a, b); });
}

// Every name with two separators, as the platform's "*!*!*.*" takes them:
// its "*.*" matches any name, dots anywhere or none. The system error when
// the folder cannot be listed, else 0.
int ScanQueueFolder(const std::string& folder, QueueListing& listing) {
  const std::string dir = WithSeparator(ExpandPath(folder));
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno;
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) {
      err = errno;
      break;
    }
    const std::string name = e->d_name;
    if (std::count(name.begin(), name.end(), QueueSeparator) < 2) continue;
    struct stat st {};
    if (::lstat((dir + name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      listing.others.push_back(name);
    } else {
      listing.files.push_back(name);
    }
  }
  ::closedir(d);
  SortIgnoringCase(listing.files);
  SortIgnoringCase(listing.others);
  return err;
}

// Why a queue file cannot be opened for reading, else 0. Never blocks, and
// a link that took the file's place since the listing is not followed.
int ReadError(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

void Step(const DeliveryHooks& hooks, DeliveryHooks::Step step, const std::string& name) {
  if (hooks.step) hooks.step(step, name);
}

}  // namespace

std::vector<std::string> QueueNameParts(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t pos = name.find(QueueSeparator, start);
    if (pos == std::string::npos) pos = name.size();
    if (pos > start) parts.push_back(name.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

std::string SendName(const std::vector<std::string>& parts) {
  std::string name = parts.size() > 2 ? parts[2] : std::string();
  const auto n = parts.size() > 1 ? text::ParseDecimal(parts[1]) : std::nullopt;
  if (n && *n > 0) name += "+" + std::to_string(*n);
  return name;
}

std::string ListSeparator() {
  const char* radix = nl_langinfo(RADIXCHAR);
  return (radix && radix[0] == ',') ? ";" : ",";
}

std::vector<std::string> ListQueueFiles(const std::string& folder) {
  QueueListing listing;
  ScanQueueFolder(folder, listing);
  return std::move(listing.files);
}

void DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList) {
  const StopToken stop;
  DeliverQueue(settings, sender, log, messages, outcome, queueList, stop, {});
}

bool DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList, const StopToken& stop,
                  const ProgressFunction& progress, const DeliveryHooks& hooks) {
  queueList.clear();
  QueueListing listing;
  // A queue that cannot be listed would otherwise look empty, every run.
  if (const int err = ScanQueueFolder(settings.queueFolder, listing))
    throw FileError(Messaggio(messages, operazioni::kQueueFolderUnreadable), settings.queueFolder, err);
  queueList = std::move(listing.files);

  log.LogLine(text::Formatta(Messaggio(messages, kQueueFilesFound), {std::to_string(queueList.size())}),
              false);
  // Never sendable, so never waited for: told at every run until removed.
  for (const std::string& other : listing.others) {
    log.LogLine(
        text::Formatta(Messaggio(messages, operazioni::kQueueEntryNotFile), {settings.queueFolder + other}),
        true, LogSeverity::Warning);
  }
  // Set aside by the operator: the queue goes on without them, and every
  // run says so until they are released.
  if (!settings.holdFolder.empty())
    for (const std::string& line : HeldFileWarnings(settings.holdFolder, messages)) log.LogLine(line, true);

  const std::string separator = ListSeparator();
  const auto report = [&](std::size_t done, const std::string& name) {
    if (progress) progress(RunProgress{RunProgress::Phase::Delivery, done, queueList.size(), name});
  };
  for (std::size_t index = 0; index < queueList.size(); ++index) {
    const std::string& name = queueList[index];
    if (stop.StopRequested()) return true;
    Step(hooks, DeliveryHooks::Step::Turn, name);
    report(index, name);

    const auto parts = QueueNameParts(name);
    if (parts.size() != 3)
      throw Error(text::Formatta(Messaggio(messages, operazioni::kQueueNameInvalid),
                                 {name, std::string(1, QueueSeparator)}));

    const std::string sendName = SendName(parts);
    const std::string path = settings.queueFolder + name;
    const int64_t size = DimensioneFile(path);
    log.LogLine(UnisciElenco(parts, separator) + " = " + std::to_string(size), false);
    // Gone since the listing, or not readable: said with the system's reason.
    // The delivery stops here so that no later file overtakes it.
    if (size < 0) {
      if (const int err = ReadError(path))
        throw FileError(Messaggio(messages, operazioni::kQueueFileUnreadable), path, err);
    }

    bool accepted = false;
    std::string afterAnswer;
    try {
      accepted = sender.SendQueueFile(path, sendName);
    } catch (const AcceptedWithError& e) {
      accepted = true;
      afterAnswer = e.what();
    }
    outcome = std::max(outcome, accepted ? OutcomeAccepted : OutcomeFailed);
    if (!accepted) {
      // The next run would stop on it again: the last line says how to let
      // the rest through.
      log.LogLine(text::Formatta(Messaggio(messages, azioni_coda::kRefusedInRun), {name, name}), true,
                  LogSeverity::Warning);
      return false;
    }
    Step(hooks, DeliveryHooks::Step::Answered, name);

    // Two files with the same send name moved within one millisecond would
    // get the same backup name; the later one waits for the next millisecond
    // instead of failing and being delivered a second time by the next run.
    for (int attempt = 0;; ++attempt) {
      const std::string backup = settings.backupFolder + CompactTimestamp(true) + "-" + sendName;
      const std::error_code moved = MoveFile(path, backup, hooks.write);
      if (!moved) break;
      if (moved != std::errc::file_exists || attempt == 50) {
        if (!afterAnswer.empty()) log.LogError(afterAnswer);
        throw Error(text::Formatta(Messaggio(messages, kMoveFailed), {path}) + " " +
                    SystemErrorText(moved.value()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Step(hooks, DeliveryHooks::Step::Moved, name);
    if (!afterAnswer.empty()) throw Error(afterAnswer);
  }
  report(queueList.size(), {});
  return false;
}

}  // namespace tessar
