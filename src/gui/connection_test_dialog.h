#pragma once
#include <QDialog>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/connection_test.h"
#include "core/queue/run_settings.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tessar::gui {

// The threads of the connection tests a window started. A test the operator
// stopped waiting for is told to stop and runs out on its own; whatever is
// left is joined when the window goes, so that nothing outlives the
// catalogue the test writes its lines with.
class ConnectionTestThreads : public QObject {
  Q_OBJECT
 public:
  explicit ConnectionTestThreads(QObject* parent = nullptr) : QObject(parent) {}
  ~ConnectionTestThreads() override;

  void Start(std::function<void()> work);
  // Runs f on this object's thread, later; dropped when this object is gone.
  void Post(std::function<void()> f);
  // Threads still running (for the tests).
  int Running() const;

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void JoinFinished();

  std::vector<Worker> workers_;
};

// Shows the connection test's lines with their times as they arrive, while
// the test runs on a thread of threads. Closing it stops the test and stops
// waiting for it.
class ConnectionTestDialog : public QDialog {
  Q_OBJECT
 public:
  ConnectionTestDialog(Messages& messages, RunSettings settings, ConnectionTestThreads& threads,
                       QWidget* parent = nullptr);
  ~ConnectionTestDialog() override;

  bool Finished() const { return finished_; }
  bool Passed() const { return passed_; }
  QString Lines() const;

  // Closing stops the test; its late lines are dropped.
  void done(int result) override;

 private:
  struct Channel;
  void AddStep(const portal::ConnectionStep& step);
  void TestEnded(bool passed);

  Messages& messages_;
  std::shared_ptr<Channel> channel_;
  bool finished_ = false;
  bool passed_ = false;
  QPlainTextEdit* lvPassi_;
  QLabel* lbEsito_;
  QPushButton* btnChiudi_;
};

}  // namespace tessar::gui
