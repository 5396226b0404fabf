#include "gui/session_adapter.h"

#include <utility>

#include "core/forms/progress_text.h"
#include "gui/run_worker.h"

namespace tessar::gui {

SessionAdapter::SessionAdapter(TessarStartup& dm, portal::InternetErrorDialog* errorDialog, QObject* parent)
    : QObject(parent), session_(dm, errorDialog), worker_(new RunWorker(this)) {
  // Queued: the run calls back on the thread doing its work, the worker for
  // the queue and the end of the run. The connections carry each report to
  // this object's thread, the window's, so that the window touches its
  // widgets on its own thread only, and in the run's order: the worker's end
  // is queued after its last report.
  connect(this, &SessionAdapter::reportsFromRun, this, &SessionAdapter::TakeReports, Qt::QueuedConnection);
  connect(
      this, &SessionAdapter::exitTimerFromRun, this, [this] { exitTimerWanted_ = true; },
      Qt::QueuedConnection);
  connect(worker_, &RunWorker::finished, this, &SessionAdapter::RunDone);
  logObserver_ = session_.Log().AddObserver(
      {[this](std::size_t, const std::string& line) { Report([&](Reports& r) { r.lines.push_back(line); }); },
       [this] {
         Report([](Reports& r) {
           r.cleared = true;
           r.lines.clear();
         });
       }});
}

SessionAdapter::~SessionAdapter() {
  Close();
  session_.Log().RemoveObserver(logObserver_);
}

void SessionAdapter::Close() {
  stop_.RequestStop();
  WaitForRun();
}

void SessionAdapter::StopRun() {
  if (Busy()) session_.Run().StopByOperator();
}

void SessionAdapter::WaitForRun() {
  worker_->Wait();
}

void SessionAdapter::LoadConfiguration() {
  session_.LoadConfiguration();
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
      run.RunQueue(stop_, [this](const RunProgress& p) { Report([&](Reports& r) { r.progress = p; }); });
    run.EndRun();
  });
}

void SessionAdapter::ReturnToSettings() {
  TransmissionRun& run = session_.Run();
  run.ReturnToSettings();
  SetState(run.State());
}

// A run may log thousands of lines in a burst: they are gathered here and one
// queued signal carries all that came before the window's thread takes them,
// rather than one event per line flooding its event queue.
template <typename Add>
void SessionAdapter::Report(Add add) {
  bool post = false;
  {
    const std::lock_guard lock(reportsMutex_);
    add(reports_);
    post = !std::exchange(reports_.posted, true);
  }
  if (post) emit reportsFromRun(QPrivateSignal());
}

void SessionAdapter::TakeReports() {
  Reports taken;
  {
    const std::lock_guard lock(reportsMutex_);
    taken = std::exchange(reports_, Reports{});
  }
  if (taken.cleared) emit logCleared();
  if (!taken.lines.empty()) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(taken.lines.size()));
    for (const std::string& line : taken.lines) lines.append(QString::fromStdString(line));
    emit linesAdded(lines);
  }
  if (taken.progress) {
    const ProgressBarState bar = ProgressBarOf(*taken.progress, session_.Dm().Catalogue());
    emit progressChanged(bar.permille, QString::fromStdString(bar.text));
  }
}

void SessionAdapter::RunDone() {
  // The bar tells how far the run came, not the last step it began.
  const ProgressBarState bar = EndOfRunBar(session_.Run().EndProgress(), session_.Dm().Catalogue());
  emit progressChanged(bar.permille, QString::fromStdString(bar.text));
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
