// A run split over the caller's thread and a worker, as a window runs it:
// polled while it works, stopped in the middle of its segmentation and of a
// portal call, with its progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/portal/portal_client.h"
#include "core/run/transmission_run.h"
#include "support/gate.h"
#include "support/portal_sim.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Progress reports of one run, taken on the worker, read after it.
struct Reports {
  std::mutex mutex;
  std::vector<RunProgress> all;

  ProgressFunction Function() {
    return [this](const RunProgress& p) {
      std::lock_guard lock(mutex);
      all.push_back(p);
    };
  }
  std::vector<RunProgress> Of(RunProgress::Phase phase) {
    std::lock_guard lock(mutex);
    std::vector<RunProgress> out;
    for (const auto& p : all)
      if (p.phase == phase) out.push_back(p);
    return out;
  }
};

// Rises, never passes the total, ends with all done.
void ExpectRisingAndComplete(const std::vector<RunProgress>& reports, std::uint64_t total) {
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().done, 0u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, total) << i;
    EXPECT_LE(reports[i].done, total) << i;
    if (i > 0) {
      EXPECT_GE(reports[i].done, reports[i - 1].done) << i;
    }
  }
  EXPECT_EQ(reports.back().done, total);
}

bool AnyLineContains(const std::vector<std::string>& lines, const std::string& needle) {
  for (const auto& l : lines)
    if (l.find(needle) != std::string::npos) return true;
  return false;
}

class TransmissionRunThreadsTest : public TempDirTest {
 protected:
  // Lines of 30 bytes with CR LF.
  std::string WriteInput(int lines) {
    std::string input;
    for (int i = 0; i < lines; ++i) {
      const std::string n = std::to_string(1000000 + i);
      input += "00012345 2403150730E12" + n + "\r\n";
    }
    tmp.write("in/timbrature.txt", input);
    return input;
  }
  std::vector<std::string> Queue() const { return ListDir(tmp.path() / "save" / "queue"); }

  RunHarness h{tmp};
};

TEST_F(TransmissionRunThreadsTest, RunOnAWorkerWhileTheCallerPolls) {
  const std::string input = WriteInput(2000);  // 60 000 bytes
  h.model.edMaxSegmentSize.text = "8";
  auto run = h.MakeRun(false);
  std::vector<RunState> states;
  run.onStateChanged = [&](RunState s) { states.push_back(s); };

  ASSERT_TRUE(run.BeginRun());
  EXPECT_EQ(run.State(), RunState::Running);
  Reports reports;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    const StopToken stop;
    run.RunQueue(stop, reports.Function());
    done = true;
  });
  // What a window's timer would read while the worker writes.
  std::size_t polls = 0;
  int lastOutcome = 0;
  std::size_t lastCount = 0;
  while (!done.load()) {
    const int outcome = run.Outcome();
    EXPECT_GE(outcome, lastOutcome);
    lastOutcome = outcome;
    const std::size_t count = h.log.Lines().size();
    EXPECT_GE(count, lastCount);
    lastCount = count;
    ++polls;
    std::this_thread::sleep_for(1ms);
  }
  worker.join();
  run.EndRun();

  EXPECT_GT(polls, 0u);
  EXPECT_EQ(run.Outcome(), 1);
  EXPECT_EQ(run.State(), RunState::Finished);
  EXPECT_EQ(states, (std::vector<RunState>{RunState::Running, RunState::Finished}));
  EXPECT_FALSE(AnyLineContains(h.log.Lines(), "ERRORE"));
  std::string sent;
  for (const auto& c : h.sender->contents) sent += c;
  EXPECT_EQ(sent, input);
  EXPECT_TRUE(Queue().empty());

  ExpectRisingAndComplete(reports.Of(RunProgress::Phase::Segmentation), input.size());
  const auto delivery = reports.Of(RunProgress::Phase::Delivery);
  ExpectRisingAndComplete(delivery, h.sender->calls);
  ASSERT_EQ(delivery.size(), h.sender->calls + 1);
  for (std::size_t i = 0; i < h.sender->calls; ++i)
    EXPECT_EQ(h.sender->paths[i], run.Settings().queueFolder + delivery[i].name);
  EXPECT_TRUE(delivery.back().name.empty());
}

// A stop while the transactions file is being cut leaves the queue as it was
// and the file in place: the next run sends every line once.
TEST_F(TransmissionRunThreadsTest, StopDuringSegmentationLosesNoLineAndLeavesNoQueueFile) {
  const std::string input = WriteInput(40000);  // 1.2 MB, 16 KB queue files
  h.model.edMaxSegmentSize.text = "16";
  auto run = h.MakeRun(false);
  ASSERT_TRUE(run.BeginRun());

  StopToken stop;
  Gate reached, stopped;
  bool asked = false;
  Reports reports;
  const ProgressFunction record = reports.Function();
  std::thread worker([&] {
    run.RunQueue(stop, [&](const RunProgress& p) {
      record(p);
      // Once some queue files stand under their final names.
      if (!asked && p.done > input.size() / 3) {
        asked = true;
        reached.Open();
        stopped.Wait();
      }
    });
  });
  reached.Wait();
  EXPECT_FALSE(Queue().empty());
  stop.RequestStop();
  stopped.Open();
  worker.join();
  run.EndRun();

  EXPECT_TRUE(Queue().empty()) << "no queue file, final or half-written, after the stop";
  EXPECT_EQ(ReadFile(tmp.str("in/timbrature.txt")), input);
  EXPECT_TRUE(ListDir(tmp.path() / "save" / "backup-orig").empty());
  EXPECT_EQ(h.sender->calls, 0u);
  EXPECT_EQ(run.Outcome(), 0);
  EXPECT_EQ(run.State(), RunState::Finished);
  EXPECT_FALSE(AnyLineContains(h.log.Lines(), "ERRORE")) << "a stop is not an error";
  const auto segmentation = reports.Of(RunProgress::Phase::Segmentation);
  ASSERT_FALSE(segmentation.empty());
  EXPECT_LT(segmentation.back().done, input.size());

  auto again = h.MakeRun(false);
  again.Transmit();
  EXPECT_EQ(again.Outcome(), 1);
  std::string sent;
  for (const auto& c : h.sender->contents) sent += c;
  EXPECT_EQ(sent, input);
}

// A stop while the portal holds the call abandons it within its grace: the
// file stays queued for the next run, and nothing is reported as an error.
TEST_F(TransmissionRunThreadsTest, StopDuringAStalledPortalCallReturnsPromptly) {
  PortalSim sim({"--delay-ms", "60000"}, false);
  WriteInput(3);
  h.model.edURL.text = sim.Url();
  auto run = h.MakePortalRun(false);
  Gate calling;
  h.log.AddObserver({[&](std::size_t, const std::string& line) {
                       if (line.find("esecuzione chiamata webservice") != std::string::npos) calling.Open();
                     },
                     nullptr});
  ASSERT_TRUE(run.BeginRun());
  StopToken stop;
  std::thread worker([&] { run.RunQueue(stop, {}); });
  calling.Wait();
  const auto asked = std::chrono::steady_clock::now();
  stop.RequestStop();
  worker.join();
  const auto waited = std::chrono::steady_clock::now() - asked;
  run.EndRun();

  EXPECT_LT(waited, 20s) << "the call must not wait for the portal's answer";
  ASSERT_EQ(Queue().size(), 1u);
  EXPECT_TRUE(ListDir(tmp.path() / "save" / "backup").empty());
  EXPECT_EQ(run.Outcome(), 0);
  EXPECT_FALSE(AnyLineContains(h.log.Lines(), "ERRORE"));
  EXPECT_FALSE(AnyLineContains(h.log.Lines(), "chiamata eseguita con successo"));
}

// Who stopped the run decides what the log says: the operator's stop that
// cut the delivery short is told, with the files not accepted left queued; a
// stop the caller asked (the window closing) is quiet, and so is the
// operator's stop that came when nothing was left to do.
TEST_F(TransmissionRunThreadsTest, OperatorsStopIsToldOnlyWhenItCutTheRunShort) {
  const struct {
    const char* what;
    bool byOperator;
    std::size_t atCall;  // the stop comes while this call (from 1) is answered
    bool told;
    std::size_t queued;
  } cases[] = {
      {"operator, second of four", true, 2, true, 2},
      {"caller, second of four", false, 2, false, 2},
      {"operator, last of four", true, 4, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteInput(1000);  // 32 000 bytes, 4 queue files of 8 KB
    h.model.edMaxSegmentSize.text = "8";
    StopToken callers;
    TransmissionRun* current = nullptr;
    struct Stopping : QueueSender {
      std::function<void()> onCall;
      bool SendQueueFile(const std::string&, const std::string&) override {
        onCall();
        return true;
      }
    };
    std::size_t calls = 0;
    auto run = h.MakeRun(false, [&](const RunSettings&) -> std::unique_ptr<QueueSender> {
      auto sender = std::make_unique<Stopping>();
      sender->onCall = [&] {
        if (++calls != c.atCall) return;
        if (c.byOperator)
          current->StopByOperator();
        else
          callers.RequestStop();
      };
      return sender;
    });
    current = &run;
    ASSERT_TRUE(run.BeginRun());
    run.RunQueue(callers, {});
    run.EndRun();

    EXPECT_EQ(run.StoppedByOperator(), c.told);
    EXPECT_EQ(AnyLineContains(h.log.Lines(), "trasmissione interrotta dall'operatore"), c.told);
    EXPECT_FALSE(AnyLineContains(h.log.Lines(), "ERRORE"));
    EXPECT_EQ(Queue().size(), c.queued);
    EXPECT_EQ(run.Outcome(), 1);
    const auto end = run.EndProgress();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->phase, RunProgress::Phase::Delivery);
    EXPECT_EQ(end->done, c.atCall);
    EXPECT_EQ(end->total, 4u);
    for (const auto& name : Queue()) std::filesystem::remove(tmp.path() / "save" / "queue" / name);
  }
}

}  // namespace
}  // namespace tessar::testing
