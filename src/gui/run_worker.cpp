#include "gui/run_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

namespace tessar::gui {

RunWorker::RunWorker(QObject* parent) : QObject(parent) {}

RunWorker::~RunWorker() {
  // Whoever listened may be half destroyed by now.
  disconnect(this, nullptr, nullptr, nullptr);
  Wait();
}

bool RunWorker::Start(std::function<void()> work) {
  if (busy_) return false;
  Join();
  busy_ = true;
  thread_ = std::thread([this, work = std::move(work)] {
    work();
    // Queued: the slot runs on the window's thread, after the thread is done with this lambda.
    QMetaObject::invokeMethod(
        this,
        [this] {
          Join();
          busy_ = false;
          emit finished();
        },
        Qt::QueuedConnection);
  });
  return true;
}

void RunWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

void RunWorker::Wait() {
  while (busy_ && thread_.joinable()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (busy_) QThread::msleep(2);
  }
  Join();
}

}  // namespace tessar::gui
