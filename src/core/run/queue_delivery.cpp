/*
 * Sends the queue folder's files to the portal one by one and moves each accepted file to the
 * backup folder under a timestamped name. ListQueueFiles picks and orders the names,
 * QueueNameParts and SendName turn each name into the name sent, and DeliverQueue drives the loop.
 * Along the way it logs each file, raises outcome, reports progress and checks the stop token
 * between files. The first refusal ends delivery with that file left in the queue.
 */
#include "core/run/queue_delivery.h"

#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <thread>

#include "core/i18n/message_table_main.h"
#include "core/util/error.h"
#include "core/util/file_move.h"
#include "core/util/helpers.h"
#include "core/util/text.h"

namespace tessar {

namespace {
using namespace fm_main;
}

std::vector<std::string> QueueNameParts(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs to start == size so a trailing part is kept. Empty parts are skipped: "a!!b!"
  // gives {a, b}.
  while (start <= name.size()) {
    std::size_t pos = name.find(QueueSeparator, start);
    if (pos == std::string::npos) pos = name.size();
    if (pos > start) parts.push_back(name.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

std::string SendName(const std::vector<std::string>& parts) {
  // e.g. parts {timestamp, "00003", PROG} give "PROG+3"; segment 0 or a non-number gives "PROG"
  // alone.
  std::string name = parts.size() > 2 ? parts[2] : std::string();
  const auto n = parts.size() > 1 ? text::ParseDecimal(parts[1]) : std::nullopt;
  if (n && *n > 0) name += "+" + std::to_string(*n);
  return name;
}

std::string ListSeparator() {
  const char* radix = nl_langinfo(RADIXCHAR);
  // Reads the current locale's decimal point; a null result falls back to ",".
  return (radix && radix[0] == ',') ? ";" : ",";
}

std::vector<std::string> ListQueueFiles(const std::string& folder) {
  std::vector<std::string> names;
  ElencoFile(folder, names, "*");
  // Every name with two separators, as the platform's "*!*!*.*" takes them:
  // its "*.*" matches any name, dots anywhere or none.
  std::erase_if(names, [](const std::string& name) {
    return std::count(name.begin(), name.end(), QueueSeparator) < 2;
  });
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return text::LessIgnoreCase(a, b); });
  return names;
}

void DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList) {
  const StopToken stop;
  DeliverQueue(settings, sender, log, messages, outcome, queueList, stop, {});
}

void DeliverQueue(const RunSettings& settings, QueueSender& sender, RunLog& log, Messages& messages,
                  int& outcome, std::vector<std::string>& queueList, const StopToken& stop,
                  const ProgressFunction& progress) {
  // queueList is replaced on every call, so the caller sees the files found even when delivery
  // stops early or throws.
  queueList = ListQueueFiles(settings.queueFolder);

  log.LogLine(text::Formatta(Messaggio(messages, kMsg11), {std::to_string(queueList.size())}), false);

  const std::string separator = ListSeparator();
  const auto report = [&](std::size_t done, const std::string& name) {
    if (progress) progress(RunProgress{RunProgress::Phase::Delivery, done, queueList.size(), name});
  };
  for (std::size_t index = 0; index < queueList.size(); ++index) {
    const std::string& name = queueList[index];
    // The stop is checked only between files; a file already handed to the sender is not abandoned
    // here.
    if (stop.StopRequested()) return;
    report(index, name);

    const auto parts = QueueNameParts(name);
    // Listing only needs two separators, so a name with more, or with an empty part such as
    // "!a!b", reaches this check and stops the whole delivery.
    if (parts.size() != 3)
      throw Error("nome file \"" + name +
                  "\" nella coda di trasmissione non valido: attese tre parti separate da \"" +
                  std::string(1, QueueSeparator) + "\".");

    const std::string sendName = SendName(parts);
    const std::string path = settings.queueFolder + name;
    const int64_t size = DimensioneFile(path);
    log.LogLine(UnisciElenco(parts, separator) + " = " + std::to_string(size), false);

    const bool accepted = sender.SendQueueFile(path, sendName);
    // Raised by maximum, outcome never drops below what an earlier file or caller set.
    outcome = std::max(outcome, accepted ? OutcomeAccepted : OutcomeFailed);
    if (!accepted) return;

    // Two files with the same send name moved within one millisecond would
    // get the same backup name; the later one waits for the next millisecond
    // instead of failing and being delivered a second time by the next run.
    for (int attempt = 0;; ++attempt) {
      // The backup name is the compact timestamp with milliseconds, a dash and the send name.
      const std::string backup = settings.backupFolder + CompactTimestamp(true) + "-" + sendName;
      const std::error_code moved = MoveFile(path, backup);
      if (!moved) break;
      // Any other move error, or a name still taken after 50 waits, raises with the file still in
      // the queue.
      if (moved != std::errc::file_exists || attempt == 50)
        throw Error(text::Formatta(Messaggio(messages, kMsg12), {path}));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Reached only when every file was accepted and moved: done equals the total and the name is
  // empty.
  report(queueList.size(), {});
}

}  // namespace tessar
