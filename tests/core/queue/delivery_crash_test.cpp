// Delivery killed at every step and at random moments, against the real
// simulator: afterwards every queue file is whole in the queue or in backup
// under its final name, a second, normal run delivers the rest, and the
// portal has had every file at least once, in order, and a file twice only
// when it took it and the process died before the move to backup.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/portal/portal_client.h"
#include "support/portal_sim.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using Step = DeliveryHooks::Step;

constexpr int kFiles = 4;

// What the child was doing when it died (or last did), as it told the
// parent through a pipe: "T i" turn of file i begins, "A i" the portal
// accepted it, "C i" a write of its copy to backup, "M i" it is in backup,
// "L" a write of the run's logs.
struct Event {
  char kind = 0;
  int file = -1;
};

// Waits (within a generous bound, asserting nothing on time) until every
// request the simulator received has been answered or stored.
void WaitUntilQuiet(const PortalSim& sim) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int requests = 0;
    while (!sim.Request(requests + 1).empty()) ++requests;
    if (static_cast<int>(sim.CallLines().size()) >= requests) return;
    if (std::chrono::steady_clock::now() > end) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// One round: the save folder in memory (kills do not care about the medium;
// syncs there cost nothing), backup on the disk when crossFs is set so that
// the move copies.
class Round {
 public:
  explicit Round(bool crossFs) : tmp_(MemoryFolder()), h_(tmp_) {
    fs::create_directories(tmp_.path() / "save/queue");
    fs::create_directories(tmp_.path() / "save/logs");
    if (crossFs) {
      far_ = std::make_unique<TempDir>();
      struct stat here {};
      struct stat there {};
      ::stat(tmp_.path().c_str(), &here);
      ::stat(far_->path().c_str(), &there);
      crossFs_ = here.st_dev != there.st_dev;
      fs::create_symlink(far_->path(), tmp_.path() / "save/backup");
    }
    for (int i = 0; i < kFiles; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "20251211090000000!%05d!TESSAR", i);
      names_.push_back(name);
      sendNames_.push_back(i == 0 ? "TESSAR" : "TESSAR+" + std::to_string(i));
      std::string content;
      for (int l = 0; l < 40 + 10 * i; ++l)
        content += "0001234" + std::to_string(i) + " 2403150730E12" + std::to_string(100 + l) + "\r\n";
      contents_.push_back(content);
      tmp_.write("save/queue/" + names_.back(), content);
    }
  }
  bool CrossFs() const { return crossFs_; }

  // A whole run in a child process; killAt > 0 kills it at that hook event,
  // halfway through a write. Its events go to eventsFd.
  pid_t Start(const PortalSim& sim, int killAt, int eventsFd) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int events = 0;
    int current = -1;
    bool moved = false;
    const auto tell = [&](const std::string& event) {
      const std::string line = event + "\n";
      (void)!::write(eventsFd, line.data(), line.size());
      return ++events == killAt;
    };
    DeliveryHooks hooks;
    hooks.step = [&](Step step, const std::string& name) {
      const int file = std::stoi(name.substr(18, 5));
      current = file;
      moved = step == Step::Moved;
      const char kind = step == Step::Turn ? 'T' : step == Step::Answered ? 'A' : 'M';
      if (tell(std::string(1, kind) + " " + std::to_string(file))) ::raise(SIGKILL);
    };
    hooks.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
      const bool copy = current >= 0 && !moved;
      if (tell(copy ? "C " + std::to_string(current) : std::string("L"))) {
        (void)!::write(fd, data, size / 2);
        ::raise(SIGKILL);
      }
      return ::write(fd, data, size);
    };
    const int outcome = RunOnce(sim, hooks);
    ::_exit(outcome == OutcomeAccepted ? 0 : 10 + outcome);
  }

  int RunOnce(const PortalSim& sim, DeliveryHooks hooks = {}) { return h_.TransmitTo(sim, std::move(hooks)); }

  // The indexes of the queue files under their names in the queue, and of
  // those in backup; every file under a final name must be whole.
  std::vector<int> InQueue() const {
    std::vector<int> found;
    for (const std::string& name : ListDir(tmp_.path() / "save/queue")) {
      if (name.find('!') == std::string::npos) continue;
      const auto at = std::find(names_.begin(), names_.end(), name);
      if (at == names_.end()) {
        ADD_FAILURE() << "unknown queue name " << name;
        continue;
      }
      const int i = static_cast<int>(at - names_.begin());
      EXPECT_EQ(tmp_.read("save/queue/" + name), contents_[i]) << "queue file " << name << " changed";
      found.push_back(i);
    }
    return found;
  }
  std::vector<int> InBackup() const {
    std::vector<int> found;
    for (const std::string& name : ListDir(tmp_.path() / "save/backup")) {
      if (name[0] == '.') continue;  // a copy being made: not a final name
      const std::string content = tmp_.read("save/backup/" + name);
      const auto at = std::find(contents_.begin(), contents_.end(), content);
      if (at == contents_.end()) {
        ADD_FAILURE() << "backup file " << name << " is not a whole queue file";
        continue;
      }
      const int i = static_cast<int>(at - contents_.begin());
      EXPECT_TRUE(name.ends_with("-" + sendNames_[i])) << name;
      found.push_back(i);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  // Log files present are whole: written at the end of a run that had every
  // file accepted, so each tells every acceptance and ends its last line.
  void ExpectLogsWhole() const {
    std::vector<std::string> logs;
    for (const std::string& name : ListDir(tmp_.path() / "save/logs"))
      if (name.ends_with("-log.txt")) logs.push_back("save/logs/" + name);
    if (fs::exists(tmp_.path() / "save/lastlog.txt")) logs.push_back("save/lastlog.txt");
    for (const std::string& log : logs) {
      const std::string text = tmp_.read(log);
      std::size_t accepted = 0;
      for (auto at = text.find("chiamata eseguita con successo.\r\n"); at != std::string::npos;
           at = text.find("chiamata eseguita con successo.\r\n", at + 1))
        ++accepted;
      EXPECT_EQ(accepted, static_cast<std::size_t>(kFiles)) << log << " is not whole";
    }
  }

  using Received = std::vector<std::pair<std::string, std::string>>;
  Received Expected(int from, int to) const {
    Received r;
    for (int i = from; i < to; ++i) r.emplace_back(sendNames_[i], contents_[i]);
    return r;
  }

 private:
  TempDir tmp_;
  std::unique_ptr<TempDir> far_;
  bool crossFs_ = false;
  RunHarness h_;
  std::vector<std::string> names_, sendNames_, contents_;
};

Round::Received ReceivedBy(const PortalSim& sim) {
  Round::Received received;
  for (const std::string& stored : sim.StoredNames())
    received.emplace_back(stored.substr(stored.find('-') + 1), sim.Stored(stored));
  return received;
}

std::vector<Event> ReadEvents(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  std::vector<Event> events;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Event e;
    e.kind = line[0];
    if (line.size() > 2) e.file = std::stoi(line.substr(2));
    events.push_back(e);
  }
  return events;
}

// What a killed (or finished) first run left, checked against the promise,
// then a second, normal run. Returns the first queued index after the kill.
struct Outcome {
  int firstQueued;  // kFiles when nothing was left
  int taken;        // files the portal took in the first run
};

Outcome CheckAfterKillThenRunAgain(Round& round, const PortalSim& first) {
  WaitUntilQuiet(first);
  const std::vector<int> queued = round.InQueue();
  const std::vector<int> backedUp = round.InBackup();
  round.ExpectLogsWhole();

  // The queue keeps a tail of the files, in order; backup the head; at most
  // the first queued file is in both (killed between copy and removal).
  const int m = queued.empty() ? kFiles : queued.front();
  for (std::size_t k = 0; k < queued.size(); ++k) EXPECT_EQ(queued[k], m + static_cast<int>(k));
  std::vector<int> head;
  for (int i = 0; i < m; ++i) head.push_back(i);
  const bool inBoth = !backedUp.empty() && backedUp.back() == m && m < kFiles;
  if (inBoth) head.push_back(m);
  EXPECT_EQ(backedUp, head) << "a file lost or doubled in backup";

  const auto taken = ReceivedBy(first);
  const int s = static_cast<int>(taken.size());
  EXPECT_TRUE(s == m || s == m + 1) << s << " taken, first queued " << m;
  EXPECT_EQ(taken, round.Expected(0, s)) << "the portal got them out of order";

  PortalSim second;
  EXPECT_EQ(round.RunOnce(second), m < kFiles ? OutcomeAccepted : OutcomeNothingSent);
  EXPECT_EQ(ReceivedBy(second), round.Expected(m, kFiles)) << "the rest, in order";
  EXPECT_TRUE(round.InQueue().empty());
  std::vector<int> all;
  for (int i = 0; i < kFiles; ++i) {
    all.push_back(i);
    if (i == m && inBoth) all.push_back(i);
  }
  EXPECT_EQ(round.InBackup(), all);
  return {m, s};
}

struct Pipe {
  Pipe() {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    CloseWrite();
    ::close(fds[0]);
  }
  void CloseWrite() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2];
};

// Killed at each named step of a run, in turn, until a run goes through:
// before a file is sent, after the portal accepted it, during its copy to
// backup (between file systems), once it is in backup, and during the
// writing of the logs. Each kill leaves exactly the state its step allows.
TEST(DeliveryCrashTest, KilledAtEveryStepNothingIsLostAndOnlyTheFileInFlightIsSentTwice) {
  for (const bool crossFs : {false, true}) {
    int duplicates = 0;
    int copies = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::string(crossFs ? "backup on another file system" : "backup beside the queue") +
                   ", killed at event " + std::to_string(k));
      Round round(crossFs);
      if (crossFs && !round.CrossFs()) {
        std::cout << "skipped: the temporary folders share one file system\n";
        break;
      }
      PortalSim sim;
      Pipe pipe;
      const pid_t pid = round.Start(sim, k, pipe.fds[1]);
      pipe.CloseWrite();
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      const std::vector<Event> events = ReadEvents(pipe.fds[0]);
      const Outcome o = CheckAfterKillThenRunAgain(round, sim);
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(o.firstQueued, kFiles);
        EXPECT_GT(k, static_cast<int>(events.size()));
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(static_cast<int>(events.size()), k);
      const Event e = events.back();
      switch (e.kind) {
        case 'T':  // nothing of the file done
          EXPECT_EQ(o.firstQueued, e.file);
          EXPECT_EQ(o.taken, e.file);
          break;
        case 'A':  // taken by the portal, not moved: sent again
        case 'C':
          EXPECT_EQ(o.firstQueued, e.file);
          EXPECT_EQ(o.taken, e.file + 1);
          ++duplicates;
          break;
        case 'M':  // in backup: not sent again
          EXPECT_EQ(o.firstQueued, e.file + 1);
          EXPECT_EQ(o.taken, e.file + 1);
          break;
        case 'L':  // every file delivered
          EXPECT_EQ(o.firstQueued, kFiles);
          EXPECT_EQ(o.taken, kFiles);
          break;
        default:
          ADD_FAILURE() << "unknown event " << e.kind;
      }
      if (e.kind == 'C') ++copies;
    }
    EXPECT_EQ(duplicates, kFiles * (crossFs ? 2 : 1))
        << "each file killed after its answer (and in its copy)";
    if (crossFs) {
      EXPECT_EQ(copies, kFiles) << "one write per copy to backup";
    }
  }
}

// Killed while the portal holds the request (it answers only after a delay):
// the portal takes the file after the process died, the file is still
// queued, and the next run sends it again, then the rest.
TEST(DeliveryCrashTest, KilledWhileThePortalHoldsTheRequestTheFileIsSentAgain) {
  Round round(false);
  PortalSim slow({"--delay-ms", "2000"});
  Pipe pipe;
  const pid_t pid = round.Start(slow, 0, pipe.fds[1]);
  pipe.CloseWrite();
  // Killed as soon as the request is in; the answer is two seconds away.
  while (slow.Request(1).empty()) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the run ended without a request";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::vector<Event> events = ReadEvents(pipe.fds[0]);
  const bool beforeTheAnswer =
      std::none_of(events.begin(), events.end(), [](const Event& e) { return e.kind == 'A'; });
  const Outcome o = CheckAfterKillThenRunAgain(round, slow);
  if (beforeTheAnswer) {
    EXPECT_EQ(o.firstQueued, 0);
    EXPECT_EQ(o.taken, 1) << "the portal took the file of the dead process";
  } else {
    std::cout << "note: the answer came before the kill; only the general checks applied\n";
  }
}

// Killed at random moments of runs whose calls take a little while.
TEST(DeliveryCrashTest, KilledAtRandomMoments) {
  // How long an uninterrupted run takes here, to spread the kills over it.
  std::chrono::microseconds full{};
  {
    Round round(false);
    PortalSim sim({"--delay-ms", "5"});
    Pipe pipe;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = round.Start(sim, 0, pipe.fds[1]);
    pipe.CloseWrite();
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    full = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(CheckAfterKillThenRunAgain(round, sim).firstQueued, kFiles);
  }

  std::mt19937 random(20251211);
  int midway = 0;
  int duplicates = 0;
  for (int r = 0; r < 24; ++r) {
    const bool crossFs = r % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(r) + (crossFs ? ", backup on another file system" : ""));
    Round round(crossFs);
    PortalSim sim({"--delay-ms", "5"});
    Pipe pipe;
    const auto delay = std::chrono::microseconds(random() % (full.count() * 11 / 10 + 1));
    const pid_t pid = round.Start(sim, 0, pipe.fds[1]);
    pipe.CloseWrite();
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const Outcome o = CheckAfterKillThenRunAgain(round, sim);
    if (o.firstQueued > 0 && o.firstQueued < kFiles) ++midway;
    if (o.taken > o.firstQueued) ++duplicates;
  }
  RecordProperty("roundsKilledMidway", midway);
  RecordProperty("roundsWithTheFileInFlightSentTwice", duplicates);
}

}  // namespace
}  // namespace tessar::testing
