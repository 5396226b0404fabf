/*
 * Builds a read-only picture of the queue for a view or the run log. ListQueueOverview takes the
 * names ListQueueFiles gives, in the order delivery uses, keeps only regular files, and adds each
 * one's size, age since it was last written and, if asked, its line count. OldestAge, IsStale and
 * StaleQueueWarning compare the oldest age with the configured hours. ReadQueueOverview gathers
 * the queue and hold folders of a save folder together with the state of the last-run summary
 * file.
 */
#include "core/queue/queue_overview.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/queue/queue_delivery.h"
#include "core/settings/ini_file.h"
#include "core/util/file_reader.h"
#include "core/util/paths.h"
#include "core/util/text.h"

namespace tessar {

namespace {
using namespace operazioni;

// Lines of a queue file; 0 when it is no longer a regular file of its own.
std::int64_t CountLines(const std::string& path) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return 0;
  char buffer[1 << 16];
  std::int64_t lines = 0;
  bool open = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is retried, so the count does not end early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        ++lines;
        open = false;
      } else {
        open = true;
      }
    }
  }
  ::close(fd);
  // A last line with no closing newline still counts: "a\nb" gives 2, "a\n" gives 1 and an empty
  // file gives 0.
  return lines + (open ? 1 : 0);
}
}  // namespace

std::int32_t StaleQueueHours(const IniFile& config) {
  // A negative setting becomes 0, which turns the warning off. For example, -5 is read as 0.
  return std::max<std::int32_t>(0, config.ReadInteger("system", "stale-queue-hours", DefaultStaleQueueHours));
}

std::vector<QueuedFile> ListQueueOverview(const std::string& queueFolder,
                                          std::chrono::system_clock::time_point now, bool countLines) {
  std::vector<QueuedFile> files;
  const std::string folder = WithSeparator(queueFolder);
  for (const std::string& name : ListQueueFiles(folder)) {
    const std::string path = folder + name;
    struct stat st {};
    // ListQueueFiles keeps names it cannot stat. Here those names and any links are dropped, so a
    // file that vanished after the listing is just left out.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto written =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    QueuedFile f;
    f.name = name;
    f.size = st.st_size;
    if (countLines) f.lines = CountLines(path);
    // A modification time in the future gives an age of 0, not a negative age.
    f.age =
        std::max(std::chrono::seconds(0), std::chrono::duration_cast<std::chrono::seconds>(now - written));
    files.push_back(std::move(f));
  }
  return files;
}

std::optional<std::chrono::seconds> OldestAge(const std::vector<QueuedFile>& files) {
  if (files.empty()) return std::nullopt;
  return std::max_element(files.begin(), files.end(),
                          [](const QueuedFile& a, const QueuedFile& b) { return a.age < b.age; })
      ->age;
}

bool IsStale(const std::vector<QueuedFile>& files, std::int32_t staleHours) {
  const auto oldest = OldestAge(files);
  // The test is strictly greater than. With 24 hours, a file exactly 24h old is not stale, and one
  // 25h old is.
  return staleHours > 0 && oldest && *oldest > std::chrono::hours(staleHours);
}

std::optional<std::string> StaleQueueWarning(const std::vector<QueuedFile>& files, std::int32_t staleHours,
                                             Messages& messages) {
  if (!IsStale(files, staleHours)) return std::nullopt;
  const auto oldest = std::max_element(
      files.begin(), files.end(), [](const QueuedFile& a, const QueuedFile& b) { return a.age < b.age; });
  // Hours are truncated, so an oldest file 47h59m old is shown as 47.
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(oldest->age).count();
  return text::Formatta(Messaggio(messages, kQueueFileWaiting),
                        {oldest->name, std::to_string(hours), std::to_string(staleHours)});
}

std::vector<std::string> HeldFileWarnings(const std::string& holdFolder, Messages& messages) {
  std::vector<std::string> lines;
  for (const std::string& name : ListQueueFiles(holdFolder))
    lines.push_back(text::Formatta(Messaggio(messages, azioni_coda::kHeldInRun), {name, holdFolder}));
  return lines;
}

QueueOverview ReadQueueOverview(const std::string& saveFolder, std::int32_t staleHours,
                                std::chrono::system_clock::time_point now) {
  QueueOverview o;
  o.files = ListQueueOverview(SaveSubfolder(saveFolder, QueueFolderName), now);
  o.held = ListQueueOverview(SaveSubfolder(saveFolder, HoldFolderName), now);
  LastRunRead summary = ReadLastRunFile(saveFolder);
  o.lastRun = std::move(summary.summary);
  o.lastRunState = summary.state;
  o.lastRunPath = std::move(summary.path);
  o.lastRunProblem = std::move(summary.problem);
  o.staleHours = staleHours;
  // Only the queue files decide staleness. Held files are listed but never counted.
  o.stale = IsStale(o.files, staleHours);
  return o;
}

}  // namespace tessar
