#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace tessar::gui {

// Runs the part of a run that waits on files and the portal on a thread of
// its own, so that the window keeps painting; `finished` arrives on the
// window's thread once the work is over.
class RunWorker : public QObject {
  Q_OBJECT
 public:
  explicit RunWorker(QObject* parent = nullptr);
  ~RunWorker() override;

  // work runs on the worker thread; false when a run is still going.
  bool Start(std::function<void()> work);
  bool Busy() const { return busy_; }
  // Waits for the work to end while the window's thread keeps answering the
  // questions the run asks it (message boxes, credentials).
  void Wait();

 signals:
  void finished();

 private:
  void Join();

  std::thread thread_;
  std::atomic<bool> busy_{false};
};

}  // namespace tessar::gui
