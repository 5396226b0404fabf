#pragma once
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

namespace tessar::gui {

// Runs f on the thread of context and waits for it. The run calls message
// boxes and the credentials dialog from its worker thread; widgets may only be
// touched on the thread that owns them.
template <typename F>
void RunOnGuiThread(QObject* context, F&& f) {
  if (QThread::currentThread() == context->thread()) {
    std::forward<F>(f)();
    return;
  }
  QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

}  // namespace tessar::gui
