#include "gui/session_adapter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/forms/progress_text.h"
#include "gui/run_worker.h"

namespace tessar::gui {

SessionAdapter::SessionAdapter(TdmMain& dm, portal::InternetErrorDialog* errorDialog, QObject* parent)
    : QObject(parent), session_(dm, errorDialog), worker_(new RunWorker(this)) {
  qRegisterMetaType<RunProgress>();
  // Queued, every one of them: the run calls back on the thread doing its
  // work, the worker for the queue and the end of the run. The connections
  // carry each call to this object's thread, the window's, in the order the
  // run made it, so that the window touches its widgets on its own thread
  // and sees the worker's end (queued after its last call) after the last line.
  connect(this, &SessionAdapter::lineFromRun, this, &SessionAdapter::lineAdded, Qt::QueuedConnection);
  connect(this, &SessionAdapter::clearedFromRun, this, &SessionAdapter::logCleared, Qt::QueuedConnection);
  connect(this, &SessionAdapter::progressFromRun, this, &SessionAdapter::ShowProgress, Qt::QueuedConnection);
  connect(
      this, &SessionAdapter::exitTimerFromRun, this, [this] { exitTimerWanted_ = true; },
      Qt::QueuedConnection);
  connect(worker_, &RunWorker::finished, this, &SessionAdapter::RunDone);
  logObserver_ =
      session_.Log().AddObserver({[this](std::size_t, const std::string& line) {
                                    emit lineFromRun(QString::fromStdString(line), QPrivateSignal());
                                  },
                                  [this] { emit clearedFromRun(QPrivateSignal()); }});
}

SessionAdapter::~SessionAdapter() {
  Close();
  session_.Log().RemoveObserver(logObserver_);
}

void SessionAdapter::Close() {
  stop_.RequestStop();
  worker_->Wait();
}

void SessionAdapter::FormActivate() {
  session_.FormActivate();
  // The exit timer starts once the run's last line is on screen (RunDone):
  // until then the run still counts as busy and the close it brings would
  // be refused.
  session_.Run().onEnableExitTimer = [this] { emit exitTimerFromRun(QPrivateSignal()); };
}

bool SessionAdapter::Busy() const {
  return worker_->Busy();
}

void SessionAdapter::StartRun() {
  if (Busy()) return;
  stop_.Reset();
  exitTimerWanted_ = false;
  SetState(RunState::Running);
  TransmissionRun& run = session_.Run();
  const bool queue = run.BeginRun();
  // The segmentation and the delivery wait on files and on the portal, and
  // the end of the run writes the log files: all on the worker, so that the
  // window keeps painting and answering. EndRun touches only the log, the
  // run's own state and the exit timer's callback, which are safe from any
  // thread here.
  worker_->Start([this, &run, queue] {
    if (queue)
      run.RunQueue(stop_, [this](const RunProgress& p) { emit progressFromRun(p, QPrivateSignal()); });
    run.EndRun();
  });
}

void SessionAdapter::btnOKClick() {
  TransmissionRun& run = session_.Run();
  run.btnOKClick();
  SetState(run.State());
}

void SessionAdapter::ShowProgress(const RunProgress& progress) {
  constexpr std::uint64_t kSteps = 1000;
  const std::uint64_t total = progress.total ? progress.total : 1;
  const int permille = static_cast<int>(std::min(progress.done, total) * kSteps / total);
  emit progressChanged(permille, QString::fromStdString(ProgressText(progress, session_.Dm().Catalogue())));
}

void SessionAdapter::RunDone() {
  state_ = session_.Run().State();
  emit runEnded();
  emit stateChanged(state_);
  if (std::exchange(exitTimerWanted_, false)) emit exitTimerRequested();
}

void SessionAdapter::SetState(RunState state) {
  state_ = state;
  emit stateChanged(state_);
}

}  // namespace tessar::gui
