// RunLog with lines added and observers removed from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/queue/run_log.h"
#include "support/gate.h"

namespace tessar::testing {
namespace {

using namespace std::chrono_literals;

// What one observer saw, in the order it saw it.
struct Seen {
  std::mutex mutex;
  std::vector<std::size_t> indexes;
  std::vector<std::string> lines;
  int calls = 0;

  RunLog::Observer Observer() {
    return {[this](std::size_t i, const std::string& line) {
              std::lock_guard lock(mutex);
              indexes.push_back(i);
              lines.push_back(line);
              ++calls;
            },
            nullptr};
  }
};

TEST(RunLogThreadsTest, LinesFromTwoThreadsReachObserversInIndexOrder) {
  DefaultMessages m;
  RunLog log(m);
  Seen first, second;
  log.AddObserver(first.Observer());
  log.AddObserver(second.Observer());

  constexpr int kPerThread = 300;
  std::vector<std::thread> writers;
  for (const char* who : {"a", "b"}) {
    writers.emplace_back([&log, who] {
      for (int i = 0; i < kPerThread; ++i) log.LogLine(std::string(who) + std::to_string(i), false);
    });
  }
  for (auto& t : writers) t.join();

  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u * kPerThread);
  for (Seen* s : {&first, &second}) {
    ASSERT_EQ(s->indexes.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(s->indexes[i], i);
      ASSERT_EQ(s->lines[i], lines[i]);
    }
  }
}

// A removal on one thread while the observer is being called on another
// returns only once that call has ended, and the observer is never called
// again.
TEST(RunLogThreadsTest, RemovalWaitsForACallInProgress) {
  DefaultMessages m;
  RunLog log(m);
  Gate entered, release;
  std::atomic<bool> inCall{false};
  std::atomic<int> callsAfterRemoval{0};
  std::atomic<bool> removed{false};
  const int id = log.AddObserver({[&](std::size_t index, const std::string&) {
                                    if (removed.load()) ++callsAfterRemoval;
                                    if (index != 0) return;
                                    inCall = true;
                                    entered.Open();
                                    release.Wait();
                                    inCall = false;
                                  },
                                  nullptr});

  std::thread writer([&] { log.LogLine("prima", false); });
  entered.Wait();
  std::thread remover([&] {
    log.RemoveObserver(id);
    EXPECT_FALSE(inCall.load()) << "returned while the call was in progress";
    removed = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(removed.load());
  release.Open();
  remover.join();
  writer.join();
  for (int i = 0; i < 20; ++i) log.LogLine("dopo", false);
  EXPECT_EQ(callsAfterRemoval.load(), 0);
}

// An observer may remove itself, remove another, add lines and clear from
// inside its call, on a thread of its own, without a deadlock; what it adds
// reaches every observer after the line being delivered.
TEST(RunLogThreadsTest, ObserversChangeTheLogFromInsideTheirCalls) {
  DefaultMessages m;
  RunLog log(m);
  Seen later;
  int selfCalls = 0;
  int selfId = 0;
  int otherId = 0;
  bool answered = false;
  selfId = log.AddObserver({[&](std::size_t, const std::string& line) {
                              ++selfCalls;
                              log.RemoveObserver(selfId);
                              log.RemoveObserver(otherId);
                              if (!answered) {
                                answered = true;
                                log.LogLine("risposta a " + line, false);
                              }
                            },
                            nullptr});
  Seen other;
  otherId = log.AddObserver(other.Observer());
  log.AddObserver(later.Observer());
  int clears = 0;
  log.AddObserver({[&](std::size_t index, const std::string&) {
                     if (index == 1) log.Clear();
                   },
                   [&] { ++clears; }});

  std::thread t([&] {
    log.LogLine("domanda", false);
    log.LogLine("dopo la pulizia", false);
  });
  t.join();

  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(other.calls, 0) << "removed by the first observer before its turn";
  EXPECT_EQ(later.lines, (std::vector<std::string>{"domanda", "risposta a domanda", "dopo la pulizia"}));
  EXPECT_EQ(later.indexes, (std::vector<std::size_t>{0, 1, 0}));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"dopo la pulizia"});
}

// An observer added while another thread adds lines gets, with the lines so
// far, every line exactly once.
TEST(RunLogThreadsTest, ObserverAddedDuringARunMissesNoLine) {
  DefaultMessages m;
  RunLog log(m);
  constexpr int kLines = 400;
  std::thread writer([&] {
    for (int i = 0; i < kLines; ++i) log.LogLine(std::to_string(i), false);
  });
  while (log.Count() < 50) std::this_thread::yield();
  Seen late;
  std::vector<std::string> soFar;
  log.AddObserver(late.Observer(), soFar);
  writer.join();
  std::vector<std::string> all = soFar;
  {
    std::lock_guard lock(late.mutex);
    all.insert(all.end(), late.lines.begin(), late.lines.end());
    if (!late.indexes.empty()) {
      EXPECT_EQ(late.indexes.front(), soFar.size());
    }
  }
  EXPECT_EQ(all, log.Lines());
}

}  // namespace
}  // namespace tessar::testing
