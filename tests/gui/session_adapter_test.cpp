// The session adapter between the run and the window: what the run reports
// on its worker reaches the window's thread as signals, in the run's order,
// with the end after the last line.
#include "gui/session_adapter.h"

#include <QScopeGuard>
#include <QThread>
#include <atomic>

#include "support/gate.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

class SessionAdapterTest : public WindowTest {};

TEST_F(SessionAdapterTest, RunReportsArriveOnItsThreadInOrderWithTheEndLast) {
  PortalSim sim({"--delay-ms", "1000"});
  const std::string bytes = std::to_string(std::filesystem::file_size(WriteInput(3)));
  Start({"/ini=" + WriteConfiguration(UrlOf(sim))});
  gui::SessionAdapter adapter(*dm, nullptr);
  adapter.Session().PrepareTexts();
  adapter.LoadConfiguration();

  struct Seen {
    std::string kind, text;
    int permille;
    bool onItsThread;
    bool busy;
  };
  std::vector<Seen> seen;
  auto note = [&](std::string kind, const QString& text = {}, int permille = 0) {
    seen.push_back({std::move(kind), text.toStdString(), permille,
                    QThread::currentThread() == adapter.thread(), adapter.Busy()});
  };
  QObject::connect(&adapter, &gui::SessionAdapter::linesAdded, [&](const QStringList& lines) {
    for (const QString& l : lines) note("line", l);
  });
  QObject::connect(&adapter, &gui::SessionAdapter::logCleared, [&] { note("cleared"); });
  QObject::connect(&adapter, &gui::SessionAdapter::progressChanged,
                   [&](int permille, const QString& text) { note("progress", text, permille); });
  QObject::connect(&adapter, &gui::SessionAdapter::runEnded, [&] { note("end"); });
  QObject::connect(&adapter, &gui::SessionAdapter::stateChanged,
                   [&](RunState s) { note("state", QString::number(static_cast<int>(s))); });

  adapter.StartRun();
  EXPECT_EQ(adapter.State(), RunState::Running) << "at once, before the worker";
  EXPECT_TRUE(adapter.Busy());
  ASSERT_TRUE(WaitFor([&] { return adapter.State() != RunState::Running; }));
  EXPECT_EQ(adapter.State(), RunState::Finished);
  EXPECT_FALSE(adapter.Busy());
  ASSERT_EQ(sim.StoredNames().size(), 1u);

  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) EXPECT_TRUE(s.onItsThread) << s.kind << " " << s.text;
  // The lines since the run cleared the log are the log's, in its order.
  std::vector<std::string> lines;
  std::size_t end = seen.size();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].kind == "cleared") lines.clear();
    if (seen[i].kind == "line") lines.push_back(seen[i].text);
    if (seen[i].kind == "end") end = i;
  }
  EXPECT_EQ(lines, adapter.Session().Log().Lines());
  // The end comes after the last line and the last report, once the worker is done.
  ASSERT_LT(end, seen.size());
  for (std::size_t i = end + 1; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i].kind == "state") << seen[i].kind << " " << seen[i].text;
  EXPECT_FALSE(seen[end].busy);
  EXPECT_EQ(seen.back().text, std::to_string(static_cast<int>(RunState::Finished)));

  // The core's progress line: the bytes, the file about to be sent, the files
  // sent. Reports that come faster than the window takes them are shown as
  // the latest of them.
  std::vector<std::string> progress;
  for (const Seen& s : seen)
    if (s.kind == "progress") progress.push_back(s.text + " " + std::to_string(s.permille));
  for (const std::string& p : progress) {
    if (p.rfind("segmentazione: ", 0) == 0) {
      EXPECT_NE(p.find(" di " + bytes + " byte "), std::string::npos) << p;
    }
  }
  // The queue file about to be sent, named, on screen while the portal answers.
  const std::string sending = "invio file 1 di 1: ";
  EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [&](const std::string& p) {
    return p.rfind(sending, 0) == 0 && p.ends_with("!00000!TESSAR 0");
  })) << ::testing::PrintToString(progress);
  EXPECT_EQ(progress.back(), "file inviati: 1 di 1 1000");

  // "OK": back to Idle at once.
  adapter.ReturnToSettings();
  EXPECT_EQ(adapter.State(), RunState::Idle);
  EXPECT_EQ(seen.back().kind, "state");
}

// The operator's stop while a big transactions file is being cut: the run
// ends as after any run, the log says who stopped it, no queue file is left
// and the transactions file stays where it was, for the next run to send whole.
TEST_F(SessionAdapterTest, OperatorStopDuringTheSegmentationOfABigInput) {
  std::string input;
  for (int i = 0; i < 40000; ++i) input += "00012345 2403150730E12" + std::to_string(1000000 + i) + "\r\n";
  tmp.write("in/timbrature.txt", input);
  Start({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN", {}, "max-segment-size-kilobytes=16")});
  gui::SessionAdapter adapter(*dm, nullptr);
  adapter.Session().PrepareTexts();
  adapter.LoadConfiguration();
  std::vector<std::string> progress;
  QObject::connect(&adapter, &gui::SessionAdapter::progressChanged,
                   [&](int, const QString& text) { progress.push_back(text.toStdString()); });

  // The worker is held where the cut begins until the stop is asked.
  Gate asked;
  std::atomic<bool> held{false};
  const int observer = adapter.Session().Log().AddObserver(
      {[&](std::size_t, const std::string& line) {
         if (line.find("caricamento file in corso") == std::string::npos || held.exchange(true)) return;
         asked.Wait();
       },
       nullptr});
  // Never left holding the worker, whatever fails below.
  const auto release = qScopeGuard([&] { asked.Open(); });
  adapter.StartRun();
  ASSERT_TRUE(WaitFor([&] { return held.load(); }));
  adapter.StopRun();
  asked.Open();
  ASSERT_TRUE(WaitFor([&] { return !adapter.Busy() && adapter.State() != RunState::Running; }));
  adapter.Session().Log().RemoveObserver(observer);

  EXPECT_EQ(adapter.State(), RunState::Finished);
  const auto lines = adapter.Session().Log().Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("trasmissione interrotta dall'operatore") != std::string::npos;
  })) << ::testing::PrintToString(lines);
  EXPECT_TRUE(ListDir(tmp.path() / "save/queue").empty());
  EXPECT_EQ(ReadFile(Input()), input);
  EXPECT_TRUE(adapter.Session().Run().StoppedByOperator());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().rfind("segmentazione: ", 0), 0u) << progress.back();
}

}  // namespace
}  // namespace tessar::testing
