#pragma once
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <future>
#include <memory>
#include <utility>

namespace tessar::gui {

// Runs f on the thread of context and waits for it. The run calls message
// boxes and the credentials dialog from its worker thread; widgets may only be
// touched on the thread that owns them.
//
// The wait is a std::promise rather than Qt's blocking connection, so that
// the hand-over is visible to ThreadSanitizer. When the call is dropped
// unrun (context destroyed first), the waiter is released all the same.
template <typename F>
void RunOnGuiThread(QObject* context, F&& f) {
  if (QThread::currentThread() == context->thread()) {
    std::forward<F>(f)();
    return;
  }
  struct Done {
    std::promise<void> promise;
    ~Done() {
      try {
        promise.set_value();
      } catch (const std::future_error&) {
        // Already set by the call that ran.
      }
    }
  };
  auto done = std::make_shared<Done>();
  std::future<void> finished = done->promise.get_future();
  QMetaObject::invokeMethod(
      context,
      [&f, done]() mutable {
        try {
          f();
          done->promise.set_value();
        } catch (...) {
          done->promise.set_exception(std::current_exception());
        }
      },
      Qt::QueuedConnection);
  done.reset();
  finished.get();
}

}  // namespace tessar::gui
