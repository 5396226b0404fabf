#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/forms/main_session.h"
#include "core/queue/run_settings.h"
#include "core/util/run_progress.h"
#include "core/util/stop_token.h"

namespace tessar::gui {

class RunWorker;

// The window's hold on the core's session: it owns the session and the
// worker that runs the queue, and re-emits the run's lines, progress and
// state as signals that always arrive on the window's thread, in the order
// the run made them. The window binds its widgets to these signals and to
// the session's models, and keeps no state of the run of its own.
class SessionAdapter : public QObject {
  Q_OBJECT
 public:
  // errorDialog answers a 401/407 during a run (may be null); it outlives
  // this object.
  SessionAdapter(TessarStartup& dm, portal::InternetErrorDialog* errorDialog, QObject* parent = nullptr);
  ~SessionAdapter() override;

  // Stops a run that is working and waits for it, the window's thread
  // answering what the run asks meanwhile (its signals still come).
  void Close();
  // "INTERROMPI": the operator's stop of the run that is working, as the
  // core has it; returns at once.
  void StopRun();
  // Waits for the run that is working to end, as Close does; the run's end
  // (runEnded, stateChanged) has been emitted when it returns.
  void WaitForRun();

  MainSession& Session() { return session_; }
  const MainSession& Session() const { return session_; }

  // The session's first activation; the run's callbacks wired.
  void LoadConfiguration();

  // The state of the run as the window shows it: Running from the press of
  // the button, Finished (or Idle) once the run is done and its last line
  // has been re-emitted.
  RunState State() const { return state_; }
  // True while the worker runs the queue and the end of the run.
  bool Busy() const;

  // "TRASMISSIONE": the settings taken on this thread, the queue and the end
  // of the run on the worker. Nothing while Busy().
  void StartRun();
  // "OK" on the log tab: back to the settings.
  void ReturnToSettings();

 signals:
  // The lines the run added since the last call, in order.
  void linesAdded(const QStringList& lines);
  void logCleared();
  // permille: how much of the phase is done, 0 to 1000; text: the core's
  // progress line. Once more at the run's end, before runEnded: how far the
  // run came.
  void progressChanged(int permille, const QString& text);
  void stateChanged(tessar::RunState state);
  // The run is done and its last line re-emitted; stateChanged follows.
  void runEnded();
  // An unattended run has ended: the window starts its exit timer.
  void exitTimerRequested();

  // The run has reported something since the last TakeReports.
  void reportsFromRun(QPrivateSignal);
  void exitTimerFromRun(QPrivateSignal);

 private:
  // What the run reported on whatever thread, waiting for this object's.
  struct Reports {
    bool cleared = false;  // before the lines
    std::vector<std::string> lines;
    std::optional<RunProgress> progress;  // the latest only
    bool posted = false;
  };
  template <typename Add>
  void Report(Add add);
  void TakeReports();
  void RunDone();
  void SetState(RunState state);

  MainSession session_;
  RunWorker* worker_;
  StopToken stop_;
  RunState state_ = RunState::Idle;
  bool exitTimerWanted_ = false;
  int logObserver_ = 0;
  std::mutex reportsMutex_;
  Reports reports_;
};

}  // namespace tessar::gui

Q_DECLARE_METATYPE(tessar::RunState)
