// Faults of the disk and of the queue during whole runs against the real
// simulator: each gives a clear error line and outcome 2, loses nothing, and
// the next run goes on once the fault is gone. A file reaches the portal
// twice only when the portal took it and its move to backup failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/portal/portal_client.h"
#include "core/queue/last_run.h"
#include "support/portal_sim.h"
#include "support/real_faults.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using Step = DeliveryHooks::Step;

// What the portal stored, as (send name, content), in the order it took them.
using Received = std::vector<std::pair<std::string, std::string>>;

Received ReceivedBy(const PortalSim& sim) {
  Received received;
  for (const std::string& stored : sim.StoredNames())
    received.emplace_back(stored.substr(stored.find('-') + 1), sim.Stored(stored));
  return received;
}

// A fault in place while the result lives; undo takes it away.
std::shared_ptr<void> Undo(std::function<void()> undo) {
  return std::shared_ptr<void>(new int(0), [undo = std::move(undo)](int* p) {
    undo();
    delete p;
  });
}

// "dd/mm/yyyy;hh:nn:ss.zzz : " at the start of the line.
bool HasTimestamp(const std::string& line) {
  return line.size() > 26 && line[2] == '/' && line[5] == '/' && line[10] == ';' &&
         line.compare(23, 3, " : ") == 0;
}

class DeliveryFaultsTest : public TempDirTest {
 protected:
  void SetUp() override {
    ClearProxyVariables();
    fs::create_directories(tmp.path() / "save/queue");
    fs::create_directories(tmp.path() / "save/logs");
  }

  // An empty save folder and no queue files, for the next case of a table.
  void StartAfresh() {
    fs::remove_all(tmp.path() / "save");
    SetUp();
    names.clear(), sendNames.clear(), contents.clear();
  }

  // Queue files left by an earlier run, each of its own numbered lines.
  void QueueFiles(int count, int linesEach = 5) {
    const int first = static_cast<int>(names.size());
    for (int i = first; i < first + count; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%05d", i);
      std::string content;
      for (int l = 0; l < linesEach; ++l)
        content += "0001234" + std::to_string(i) + " 2403150730E12" + std::to_string(100 + l % 900) + "\r\n";
      names.push_back(std::string("20251211090000000!") + number + "!TESSAR");
      sendNames.push_back(i == 0 ? "TESSAR" : "TESSAR+" + std::to_string(i));
      contents.push_back(content);
      tmp.write("save/queue/" + names.back(), content);
    }
  }
  std::string QueuePath(int i) const { return tmp.str("save/queue/" + names[i]); }

  // One whole unattended run against sim.
  int Run(const PortalSim& sim, DeliveryHooks hooks = {}) {
    return h.TransmitTo(sim, std::move(hooks), &lastRunTimestamp);
  }

  // Hooks that act when the turn of queue file i begins.
  DeliveryHooks AtTurnOf(int i, std::function<void()> action) {
    DeliveryHooks hooks;
    hooks.step = [this, i, action = std::move(action)](Step step, const std::string& name) {
      if (step == Step::Turn && name == names[i]) action();
    };
    return hooks;
  }

  std::vector<std::string> Queued() const { return ListDir(tmp.path() / "save/queue"); }
  std::vector<std::string> QueuedFrom(int first) const {
    return std::vector<std::string>(names.begin() + first, names.end());
  }
  // Contents of the files in backup, in name order (the time of the move).
  std::vector<std::string> BackedUp() const {
    std::vector<std::string> out;
    for (const std::string& name : ListDir(tmp.path() / "save/backup")) {
      EXPECT_NE(name[0], '.') << "a temporary left in backup";
      out.push_back(tmp.read("save/backup/" + name));
    }
    return out;
  }
  Received Expected(int from, int to) const {
    Received r;
    for (int i = from; i < to; ++i) r.emplace_back(sendNames[i], contents[i]);
    return r;
  }
  std::vector<std::string> Contents(int from, int to) const {
    return std::vector<std::string>(contents.begin() + from, contents.begin() + to);
  }

  bool HasErrorLine(const std::string& text) const {
    for (const std::string& line : h.log.Lines())
      if (line.find("ERRORE: " + text) != std::string::npos) return true;
    return false;
  }
  std::string LogText() const {
    std::string all;
    for (const std::string& line : h.log.Lines()) all += line + "\n";
    return all;
  }

  RunHarness h{tmp};
  std::vector<std::string> names, sendNames, contents;
  std::string lastRunTimestamp;
};

// The copies of the last exchange on a full file system. Without
// last-request the call never leaves: nothing reaches the portal. Without
// last-response the portal has taken the file: its verdict stands, the file
// goes to backup (so that it is not sent twice), and the error follows.
TEST_F(DeliveryFaultsTest, ExchangeCopyOnAFullDevice) {
  const struct {
    const char* file;
    int taken;          // files the portal took before the run stopped
    std::size_t pages;  // left free: room for the copy of the request only
  } cases[] = {{"last-request.xml", 0, 0}, {"last-response.xml", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    StartAfresh();
    QueueFiles(3);
    PortalSim sim;
    {
      SmallTmpfs logs(tmp.str("save/logs"), "64k");
      if (!logs.Mounted()) {
        std::cout << "skipped: a small file system cannot be mounted here\n";
        continue;
      }
      ASSERT_TRUE(FillUp(tmp.str("save/logs/filler"), c.pages));
      EXPECT_EQ(Run(sim), 2);
    }
    EXPECT_TRUE(HasErrorLine("impossibile scrivere il file \"" + tmp.str("save/logs/") + c.file +
                             "\": No space left on device (errno=28)"))
        << LogText();
    EXPECT_EQ(ReceivedBy(sim), Expected(0, c.taken));
    EXPECT_EQ(Queued(), QueuedFrom(c.taken));
    EXPECT_EQ(BackedUp(), Contents(0, c.taken));

    EXPECT_EQ(Run(sim), 1);
    EXPECT_EQ(ReceivedBy(sim), Expected(0, 3)) << "each once, in order";
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(BackedUp(), Contents(0, 3));
  }
}

// The run's own files that cannot be written: everything is delivered, the
// error line is in whichever log could be written, and the outcome is 2 so
// that a supervisor does not take the run for a clean one.
TEST_F(DeliveryFaultsTest, RunLogFilesThatCannotBeWritten) {
  const struct {
    const char* name;
    const char* folderAtName;  // a file of the save folder that is a folder
    bool ioError;              // every log file's write fails with EIO
    const char* keptIn;        // the log file that holds the error line
  } cases[] = {
      {"lastlog.txt is a folder", "lastlog.txt", false, "per-run"},
      {"summary is a folder", "lastrun.json", false, "both"},
      {"I/O error on the log files", nullptr, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    QueueFiles(2);
    PortalSim sim;
    DeliveryHooks hooks;
    if (c.ioError) {
      hooks.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
      };
    }
    if (c.folderAtName) fs::create_directory(tmp.path() / "save" / c.folderAtName);
    EXPECT_EQ(Run(sim, hooks), 2);
    if (c.folderAtName) fs::remove(tmp.path() / "save" / c.folderAtName);

    EXPECT_EQ(ReceivedBy(sim), Expected(0, 2));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(BackedUp(), Contents(0, 2));
    if (const auto summary = ReadLastRun(tmp.str("save"))) {
      EXPECT_EQ(summary->exitCode, 2) << "the summary tells the final outcome";
    } else {
      EXPECT_STREQ(c.folderAtName, "lastrun.json");
    }
    const std::string perRun = "save/logs/" + lastRunTimestamp + "-log.txt";
    if (c.folderAtName) {
      const std::string error = "impossibile scrivere il file \"" + tmp.str("save/") + c.folderAtName +
                                "\": Is a directory (errno=21)";
      EXPECT_TRUE(HasErrorLine(error)) << LogText();
      EXPECT_NE(tmp.read(perRun).find(error), std::string::npos);
      if (std::string(c.keptIn) == "both") {
        EXPECT_NE(tmp.read("save/lastlog.txt").find(error), std::string::npos);
      }
    } else {
      EXPECT_TRUE(HasErrorLine("impossibile scrivere il file \"" + tmp.str(perRun) +
                               "\": Input/output error (errno=5)"))
          << LogText();
      EXPECT_TRUE(HasErrorLine("impossibile scrivere il file \"" + tmp.str("save/lastlog.txt") +
                               "\": Input/output error (errno=5)"))
          << LogText();
      EXPECT_FALSE(fs::exists(tmp.path() / perRun));
    }

    // The fault gone, the next run delivers what came since.
    QueueFiles(1);
    EXPECT_EQ(Run(sim), 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(ReceivedBy(sim).size(), 3u);
    EXPECT_TRUE(fs::exists(tmp.path() / ("save/logs/" + lastRunTimestamp + "-log.txt")));
  }
}

// The move to backup fails after the portal accepted the file: the error
// names the file and the reason, the file stays queued whole (no partial
// copy in backup), and the next run sends it again before the others: the
// one duplicate the delivery allows, never a loss.
TEST_F(DeliveryFaultsTest, BackupThatCannotTakeTheAcceptedFile) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    const char* reason;
    std::function<std::shared_ptr<void>(const std::string& backup)> make;  // null: not possible here
  } cases[] = {
      {"backup is a file", "Not a directory (errno=20)",
       [](const std::string& backup) {
         WriteFile(backup, "x");
         return Undo([backup] { fs::remove(backup); });
       }},
      {"backup read-only", "Permission denied (errno=13)",
       [root](const std::string& backup) -> std::shared_ptr<void> {
         if (root) return {};  // root writes anyway
         fs::create_directories(backup);
         fs::permissions(backup, fs::perms::owner_read | fs::perms::owner_exec);
         return Undo([backup] { fs::permissions(backup, fs::perms::owner_all); });
       }},
      {"backup on a full file system", "No space left on device (errno=28)",
       [](const std::string& backup) -> std::shared_ptr<void> {
         auto full = std::make_shared<SmallTmpfs>(backup, "64k");
         if (!full->Mounted()) return {};
         return full;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    QueueFiles(3, 4000);  // about 100 KB each, more than the full file system holds
    PortalSim sim;
    {
      const std::shared_ptr<void> fault = c.make(tmp.str("save/backup"));
      if (!fault) {
        std::cout << "skipped: " << c.name << " cannot be arranged here\n";
        continue;
      }
      EXPECT_EQ(Run(sim), 2);
      EXPECT_TRUE(HasErrorLine("non riuscito spostamento file \"" + QueuePath(0) + "\".")) << LogText();
      EXPECT_NE(LogText().find(c.reason), std::string::npos) << LogText();
      EXPECT_EQ(ReceivedBy(sim), Expected(0, 1));
      EXPECT_EQ(Queued(), QueuedFrom(0));
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(QueuePath(i)), contents[i]);
      if (fs::is_directory(tmp.path() / "save/backup")) {
        EXPECT_TRUE(BackedUp().empty());
      }
    }
    EXPECT_EQ(Run(sim), 1);
    Received expected = Expected(0, 1);
    for (const auto& r : Expected(0, 3)) expected.push_back(r);
    EXPECT_EQ(ReceivedBy(sim), expected) << "the first file twice, then the rest in order";
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(BackedUp(), Contents(0, 3));
  }
}

// A queue file that is gone or cannot be read when its turn comes stops the
// delivery with its name and the system's reason: no later file overtakes
// it. Once it is readable again (or gone for good), the next run goes on.
TEST_F(DeliveryFaultsTest, QueueFileThatCannotBeReadStopsTheDeliveryInOrder) {
  const bool root = ::geteuid() == 0;
  const std::string readError = "impossibile leggere il file della coda \"";
  struct Case {
    const char* name;
    std::string error;  // the error line, after the path
    bool gone;          // the file does not come back
    bool atTurn;        // the fault is made when the file's turn begins
    std::function<std::shared_ptr<void>(const std::string& path)> make;
  };
  const std::vector<Case> cases = {
      {"gone since the listing", "\": No such file or directory (errno=2)", true, true,
       [](const std::string& path) {
         fs::remove(path);
         return std::make_shared<int>(0);
       }},
      // A link is not a queue file; one that takes a file's place after the
      // listing is caught when the file is opened, never followed.
      {"swapped for a dangling link", "\": Too many levels of symbolic links (errno=40)", false, true,
       [](const std::string& path) {
         fs::rename(path, path + ".away");
         fs::create_symlink(path + ".missing", path);
         return Undo([path] {
           fs::remove(path);
           fs::rename(path + ".away", path);
         });
       }},
      {"swapped for a link to a file outside", "\": Too many levels of symbolic links (errno=40)", false,
       true,
       [this](const std::string& path) {
         fs::rename(path, path + ".away");
         PlantLink(tmp.write("outside/segreto.txt", "segreto\r\n"), path);
         return Undo([path] {
           fs::remove(path);
           fs::rename(path + ".away", path);
         });
       }},
      {"link loop", "\": Too many levels of symbolic links (errno=40)", false, true,
       [](const std::string& path) {
         fs::rename(path, path + ".away");
         fs::create_symlink(path, path);
         return Undo([path] {
           fs::remove(path);
           fs::rename(path + ".away", path);
         });
       }},
      {"opening refused by the kernel", "\": Operation not permitted (errno=1)", false, false,
       [](const std::string& path) -> std::shared_ptr<void> {
         auto denied = std::make_shared<DeniedReads>(path, FAN_OPEN_PERM);
         if (!denied->Active()) return {};
         return denied;
       }},
      {"reading refused by the kernel", "\": Operation not permitted (errno=1)", false, false,
       [](const std::string& path) -> std::shared_ptr<void> {
         auto denied = std::make_shared<DeniedReads>(path, FAN_ACCESS_PERM);
         if (!denied->Active()) return {};
         return denied;
       }},
      {"no read permission", "\": Permission denied (errno=13)", false, false,
       [root](const std::string& path) -> std::shared_ptr<void> {
         if (root) return {};
         fs::permissions(path, fs::perms::none);
         return Undo([path] { fs::permissions(path, fs::perms::owner_all); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    QueueFiles(3);
    PortalSim sim;
    {
      std::shared_ptr<void> fault;
      DeliveryHooks hooks;
      if (c.atTurn) {
        hooks = AtTurnOf(1, [&] { fault = c.make(QueuePath(1)); });
      } else {
        fault = c.make(QueuePath(1));
        if (!fault) {
          std::cout << "skipped: " << c.name << " cannot be arranged here\n";
          continue;
        }
      }
      EXPECT_EQ(Run(sim, hooks), 2);
      const std::string prefix = std::string(c.name) == "reading refused by the kernel"
                                     ? "impossibile leggere il file \""
                                     : readError;
      EXPECT_TRUE(HasErrorLine(prefix + QueuePath(1) + c.error)) << LogText();
      EXPECT_EQ(ReceivedBy(sim), Expected(0, 1));
    }
    if (c.gone) {
      EXPECT_EQ(Queued(), std::vector<std::string>{names[2]});
    } else {
      EXPECT_EQ(Queued(), QueuedFrom(1));
      EXPECT_EQ(ReadFile(QueuePath(1)), contents[1]);
    }
    EXPECT_EQ(ReadFile(QueuePath(2)), contents[2]);

    EXPECT_EQ(Run(sim), 1);
    Received expected = Expected(0, 3);
    if (c.gone) expected.erase(expected.begin() + 1);
    EXPECT_EQ(ReceivedBy(sim), expected);
    EXPECT_TRUE(Queued().empty());
  }
}

// The save folder goes away between two files (a share unmounted): the run
// stops with errors, does not crash, and never builds the folder again in
// its place; once it is back, the next run delivers the rest, each once.
TEST_F(DeliveryFaultsTest, SaveFolderGoneBetweenFiles) {
  QueueFiles(3);
  PortalSim sim;
  const fs::path save = tmp.path() / "save";
  const fs::path away = tmp.path() / "save-away";
  EXPECT_EQ(Run(sim, AtTurnOf(1, [&] { fs::rename(save, away); })), 2);
  EXPECT_TRUE(HasErrorLine("impossibile leggere il file della coda \"" + QueuePath(1) +
                           "\": No such file or directory (errno=2)"))
      << LogText();
  EXPECT_TRUE(HasErrorLine("impossibile scrivere il file \"" + tmp.str("save/lastlog.txt"))) << LogText();
  EXPECT_FALSE(fs::exists(save)) << "the run made the save folder again";
  EXPECT_EQ(ReceivedBy(sim), Expected(0, 1));

  fs::rename(away, save);
  EXPECT_EQ(Queued(), QueuedFrom(1));
  EXPECT_EQ(Run(sim), 1);
  EXPECT_EQ(ReceivedBy(sim), Expected(0, 3));
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(BackedUp(), Contents(0, 3));
}

// An entry with a queue name that is not a file can never be sent: it is
// named in a warning line at every run and skipped, so that it never holds
// the files after it back; it is left as it is. A link is not a file either,
// wherever it points: it is never followed, so a file another account may
// not read is never sent in its name.
TEST_F(DeliveryFaultsTest, QueueEntryThatIsNotAFileIsSkippedWithAWarning) {
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"folder",
       [](const std::string& path) {
         fs::create_directories(path);
         WriteFile(path + "/dentro.txt", "x");
       }},
      {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"link to a file outside",
       [this](const std::string& path) {
         const std::string secret = tmp.write("outside/segreto.txt", "segreto\r\n");
         ::chmod(secret.c_str(), 0600);
         PlantLink(secret, path);
       }},
      {"dangling link", [](const std::string& path) { PlantLink(path + ".missing", path); }},
      {"link loop", [](const std::string& path) { fs::create_symlink(path, path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    QueueFiles(3);
    fs::remove(QueuePath(1));
    c.make(QueuePath(1));
    PortalSim sim;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      EXPECT_EQ(Run(sim), run == 0 ? 1 : 0);
      const auto lines = h.log.Lines();
      const auto found = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("nella coda di trasmissione.") != std::string::npos && l.rfind("trovati", 0) == 0;
      });
      ASSERT_NE(found, lines.end()) << LogText();
      EXPECT_EQ(*found,
                std::string("trovati ") + (run == 0 ? "2" : "0") + " file nella coda di trasmissione.");
      ASSERT_NE(found + 1, lines.end());
      EXPECT_TRUE(HasTimestamp(found[1])) << found[1];
      EXPECT_NE(found[1].find("ATTENZIONE: \"" + QueuePath(1) +
                              "\" nella coda di trasmissione non è un file: ignorato."),
                std::string::npos)
          << found[1];
      EXPECT_FALSE(HasErrorLine("")) << LogText();
    }
    Received expected = Expected(0, 3);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(ReceivedBy(sim), expected);
    EXPECT_EQ(Queued(), std::vector<std::string>{names[1]});
  }
}

// A queue folder that cannot be listed would look empty at every run; it is
// an error naming the folder.
TEST_F(DeliveryFaultsTest, QueueFolderThatCannotBeListedIsAnError) {
  PortalSim sim;
  fs::remove_all(tmp.path() / "save/queue");
  WriteFile(tmp.path() / "save/queue", "x");
  EXPECT_EQ(Run(sim), 2);
  EXPECT_TRUE(HasErrorLine("impossibile leggere la cartella della coda \"" + tmp.str("save/queue", true) +
                           "\": Not a directory (errno=20)"))
      << LogText();

  fs::remove(tmp.path() / "save/queue");
  fs::create_directories(tmp.path() / "save/queue");
  QueueFiles(1);
  EXPECT_EQ(Run(sim), 1);
  EXPECT_EQ(ReceivedBy(sim), Expected(0, 1));
}

// Lines as the portal got them, in the order it took the files.
std::vector<std::string> LinesReceivedBy(const PortalSim& sim) {
  std::vector<std::string> lines;
  for (const auto& [name, content] : ReceivedBy(sim)) {
    for (std::size_t at = 0; at < content.size();) {
      const std::size_t end = content.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << name << " does not end with CR LF";
        break;
      }
      lines.push_back(content.substr(at, end - at));
      at = end + 2;
    }
  }
  return lines;
}

// Line i of a collector's numbered lines, 30 bytes with its LF.
std::string CollectorLine(int i) {
  char line[40];
  std::snprintf(line, sizeof line, "%08d 2403150730E12%07d", i, i % 10000000);
  return line;
}

std::string CollectorLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += CollectorLine(i) + "\n";
  return text;
}

// Each of the first count numbered lines once, in order, and nothing else.
void ExpectEachLineOnceInOrder(const std::vector<std::string>& received, int count) {
  EXPECT_EQ(received.size(), static_cast<std::size_t>(count));
  int missing = 0, twice = 0;
  std::vector<int> seen(static_cast<std::size_t>(count), 0);
  for (const std::string& line : received) {
    const int i = std::atoi(line.c_str());
    if (i < 0 || i >= count || line != CollectorLine(i)) {
      ADD_FAILURE() << "not written: " << line;
      continue;
    }
    twice += seen[static_cast<std::size_t>(i)]++ == 1;
  }
  for (int n : seen) missing += n == 0;
  EXPECT_EQ(missing, 0) << "lines that never reached the portal";
  EXPECT_EQ(twice, 0) << "lines the portal got twice";
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end())) << "lines out of order";
}

// A collector on a thread of its own: a numbered line every 0.3 ms, each in
// one write. Either it opens, writes and closes the transactions file for
// every line, or it keeps the file open and, holding the file's lock around
// each write, reopens it when the name no longer leads to the file it has
// open.
class Collector {
 public:
  enum class Style { OpenWriteClose, KeptOpen };
  Collector(std::string path, Style style) : path_(std::move(path)), style_(style) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~Collector() { Stop(); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Waits until at least count lines are written in all.
  void WaitFor(int count) const {
    for (int waited = 0; written_.load() < count && waited < 60000 && !failed_.load(); ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Stops the writing; the number of lines written.
  int Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    EXPECT_FALSE(failed_.load()) << "the collector could not write";
    return written_.load();
  }

 private:
  void Loop() {
    int fd = -1;
    for (int i = 0; !stop_.load(); ++i) {
      const std::string line = CollectorLine(i) + "\n";
      if (style_ == Style::OpenWriteClose) {
        fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      } else {
        while (fd < 0 || ::flock(fd, LOCK_EX) != 0 || !LeadsTo(fd)) {
          if (fd >= 0) ::close(fd);
          fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
          if (fd < 0) break;
        }
      }
      if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        failed_.store(true);
        break;
      }
      if (style_ == Style::OpenWriteClose) {
        ::close(fd);
        fd = -1;
      } else {
        ::flock(fd, LOCK_UN);
      }
      written_.store(i + 1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (fd >= 0) ::close(fd);
  }
  // The name still leads to the file open at fd.
  bool LeadsTo(int fd) const {
    struct stat byName {
    }, open{};
    return fd >= 0 && ::stat(path_.c_str(), &byName) == 0 && ::fstat(fd, &open) == 0 &&
           byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
  }

  std::string path_;
  Style style_;
  std::atomic<int> written_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// A collector writes the transactions file while runs cut and send it: every
// line it wrote reaches the portal once, in order; none stays only in
// backup-orig.
TEST_F(DeliveryFaultsTest, CollectorWritingDuringRunsLosesNoLine) {
  const struct {
    const char* name;
    Collector::Style style;
  } cases[] = {{"open, write, close", Collector::Style::OpenWriteClose},
               {"kept open", Collector::Style::KeptOpen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    fs::remove_all(tmp.path() / "in");
    fs::create_directories(tmp.path() / "in");
    h.model.edMaxSegmentSize.text = "4";
    PortalSim sim;
    Collector collector(tmp.str("in/timbrature.txt"), c.style);
    for (int run = 1; run <= 3; ++run) {
      collector.WaitFor(400 * run);
      EXPECT_EQ(Run(sim), 1) << LogText();
    }
    const int written = collector.Stop();
    EXPECT_EQ(Run(sim), 1) << LogText();
    ExpectEachLineOnceInOrder(LinesReceivedBy(sim), written);
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(ListDir(tmp.path() / "in").empty());
  }
}

// The save folder fills up while the transactions file is cut: the run
// takes back the queue files it made and leaves the transactions file, so
// that once there is room the next run sends each line once.
TEST_F(DeliveryFaultsTest, SaveFolderFillingUpWhileCuttingSendsEachLineOnce) {
  const fs::path save = tmp.path() / "save";
  fs::remove_all(save);
  SmallTmpfs small(save.string(), "1m");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  SetUp();
  struct statvfs room {};
  ASSERT_EQ(::statvfs(save.c_str(), &room), 0);
  const auto free = static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
  ASSERT_GT(free, 44 << 10);
  WriteFile(save / "filler", std::string(static_cast<std::size_t>(free - (44 << 10)), 'f'));
  h.model.edMaxSegmentSize.text = "8";
  const std::string input = CollectorLines(3000);  // about 90 KB
  tmp.write("in/timbrature.txt", input);
  PortalSim sim;

  EXPECT_EQ(Run(sim), 2);
  EXPECT_NE(LogText().find("No space left on device"), std::string::npos) << LogText();
  EXPECT_TRUE(ReceivedBy(sim).empty());
  EXPECT_TRUE(Queued().empty()) << "queue files of the failed cut left";
  EXPECT_EQ(tmp.read("in/timbrature.txt"), input);

  fs::remove(save / "filler");
  EXPECT_EQ(Run(sim), 1) << LogText();
  ExpectEachLineOnceInOrder(LinesReceivedBy(sim), 3000);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(ListDir(tmp.path() / "in").empty());
}

// backup-orig cannot take the transactions file once it is cut: the error
// names it, its queue files are taken back, and after the fault is gone the
// next run sends each line once.
TEST_F(DeliveryFaultsTest, BackupOrigThatCannotTakeTheTransactionsFile) {
  const struct {
    const char* name;
    std::function<std::shared_ptr<void>(const std::string& folder)> make;  // null: not possible here
  } cases[] = {
      {"a file in its place",
       [](const std::string& folder) {
         WriteFile(folder, "x");
         return Undo([folder] { fs::remove(folder); });
       }},
      {"a read-only file system",
       [](const std::string& folder) -> std::shared_ptr<void> {
         fs::create_directories(folder);
         if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0) return {};
         return Undo([folder] { ::umount2(folder.c_str(), MNT_DETACH); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    const std::string input = CollectorLines(500);
    tmp.write("in/timbrature.txt", input);
    h.model.edMaxSegmentSize.text = "4";
    PortalSim sim;
    {
      const std::shared_ptr<void> fault = c.make(tmp.str("save/backup-orig"));
      if (!fault) {
        std::cout << "skipped: " << c.name << " cannot be arranged here\n";
        continue;
      }
      EXPECT_EQ(Run(sim), 2);
      EXPECT_TRUE(HasErrorLine("non riuscito spostamento file \"" + tmp.str("in/timbrature.txt") + "\"."))
          << LogText();
      EXPECT_TRUE(ReceivedBy(sim).empty());
      EXPECT_TRUE(Queued().empty()) << "queue files of the failed cut left";
      EXPECT_EQ(tmp.read("in/timbrature.txt"), input);
    }
    EXPECT_EQ(Run(sim), 1) << LogText();
    ExpectEachLineOnceInOrder(LinesReceivedBy(sim), 500);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(ListDir(tmp.path() / "save/backup-orig").size(), 1u);
  }
}

// Another account that may write into the input folder puts a file there
// under the working name of a refused file still queued, as if a run had
// been cut short while cutting it: the queued files are not taken away, the
// refused lines reach the portal once, and the planted lines are only ever
// new input, sent once after them.
TEST_F(DeliveryFaultsTest, WorkingNamePlantedWithAQueuedTimestampTakesNothingAway) {
  const std::string input = CollectorLines(400);  // four queue files of at most 4 KB
  tmp.write("in/timbrature.txt", input);
  h.model.edMaxSegmentSize.text = "4";
  std::vector<std::string> received;
  std::string timestamp;
  {
    PortalSim sim({"--refuse-call", "2"});
    EXPECT_EQ(Run(sim), 2) << LogText();
    received = LinesReceivedBy(sim);
    const auto queued = Queued();
    ASSERT_EQ(queued.size(), 3u) << "the refused file and the ones after it wait";
    timestamp = queued[0].substr(0, 17);
  }
  const std::string planted = "99999999 2403150730E129999999\n";
  const std::string plantedPath = tmp.str("in/.timbrature.txt-" + timestamp + ".tessar-cut");
  WriteFile(plantedPath, planted);
  ASSERT_EQ(::chown(plantedPath.c_str(), 65534, 65534), 0);

  PortalSim sim;
  EXPECT_EQ(Run(sim), 1) << LogText();
  const auto later = LinesReceivedBy(sim);
  received.insert(received.end(), later.begin(), later.end());
  ASSERT_FALSE(received.empty());
  const bool plantedLast = received.back() == "99999999 2403150730E129999999";
  if (plantedLast) received.pop_back();
  EXPECT_EQ(std::count(received.begin(), received.end(), "99999999 2403150730E129999999"), 0)
      << "the planted line sent in place of queued lines, or twice";
  ExpectEachLineOnceInOrder(received, 400);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(ListDir(tmp.path() / "in").empty());
}

}  // namespace
}  // namespace tessar::testing
