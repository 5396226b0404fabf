/*
 * Runs a portal connection test on a worker thread and shows its steps as they come.
 * ConnectionTestThreads owns the threads. It joins finished ones at each Start and the rest in its
 * destructor, and Post queues work onto its own Qt thread. The dialog shares a Channel with the
 * worker: the StopToken asks the test to stop once the dialog closes or dies, and the QPointer
 * tells each posted call whether the dialog still exists. AddStep appends a coloured line and
 * TestEnded sets the outcome label.
 */
#include "gui/connection_test_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/i18n/message_table_gui_tools.h"
#include "core/util/stop_token.h"
#include "gui/window_fonts.h"

namespace tessar::gui {

using namespace gui_tools_messages;

ConnectionTestThreads::~ConnectionTestThreads() {
  // The destructor blocks until every thread has ended, including those still running.
  for (Worker& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

void ConnectionTestThreads::Start(std::function<void()> work) {
  // Finished threads are joined before a new one is added, so the list holds only tests that were
  // running.
  JoinFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The flag is shared through a shared_ptr by the thread and its list entry. It is set only after
  // work returns.
  workers_.push_back({std::thread([work = std::move(work), done] {
                        work();
                        done->store(true);
                      }),
                      done});
}

void ConnectionTestThreads::Post(std::function<void()> f) {
  // The queued connection runs f later on the thread of this object, not on the worker that posts
  // it.
  QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

int ConnectionTestThreads::Running() const {
  int n = 0;
  for (const Worker& w : workers_) n += w.done->load() ? 0 : 1;
  return n;
}

void ConnectionTestThreads::JoinFinished() {
  // Only threads whose flag is set are joined, so each join returns at once.
  std::erase_if(workers_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
}

// What the test's thread shares with the dialog: the stop, and the dialog
// itself, looked at on the window's thread only.
struct ConnectionTestDialog::Channel {
  StopToken stop;
  QPointer<ConnectionTestDialog> dialog;
};

ConnectionTestDialog::ConnectionTestDialog(Messages& messages, RunSettings settings,
                                           ConnectionTestThreads& threads, QWidget* parent)
    : QDialog(parent), messages_(messages), channel_(std::make_shared<Channel>()) {
  setObjectName(QStringLiteral("dlgVerificaConnessione"));
  setWindowTitle(QString::fromStdString(Messaggio(messages, kConnectionTitle)));
  setSizeGripEnabled(true);
  resize(880, 380);

  lvPassi_ = new QPlainTextEdit(this);
  lvPassi_->setObjectName(QStringLiteral("lvPassi"));
  lvPassi_->setReadOnly(true);
  lvPassi_->setFont(FixedPitchFont(9, false));
  lvPassi_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  lbEsito_ = new QLabel(QString::fromStdString(Messaggio(messages, kConnectionRunning)), this);
  lbEsito_->setObjectName(QStringLiteral("lbEsito"));
  lbEsito_->setWordWrap(true);
  lbEsito_->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(this);
  btnChiudi_ = buttons->addButton(QString::fromStdString(Messaggio(messages, kConnectionClose)),
                                  QDialogButtonBox::RejectRole);
  btnChiudi_->setObjectName(QStringLiteral("btnChiudi"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* v = new QVBoxLayout(this);
  v->addWidget(lvPassi_, 1);
  v->addWidget(lbEsito_);
  v->addWidget(buttons);

  channel_->dialog = this;
  // The thread holds the channel, never the dialog: a line that arrives
  // after the dialog is gone finds no one and is dropped.
  ConnectionTestThreads* poster = &threads;
  // messages is captured by reference, so it must outlive the test thread.
  threads.Start([channel = channel_, settings = std::move(settings), &messages, poster] {
    portal::ConnectionTestOptions options;
    options.stop = &channel->stop;
    const auto result = portal::TestConnection(
        settings, messages,
        [&](const portal::ConnectionStep& step) {
          // Each step is copied into the posted function, since the reference given to the
          // callback does not last past the call.
          poster->Post([channel, step] {
            if (channel->dialog) channel->dialog->AddStep(step);
          });
        },
        options);
    poster->Post([channel, passed = result.passed] {
      if (channel->dialog) channel->dialog->TestEnded(passed);
    });
  });
}

ConnectionTestDialog::~ConnectionTestDialog() {
  // Stop is only requested here. The thread itself is joined by ConnectionTestThreads.
  channel_->stop.RequestStop();
}

void ConnectionTestDialog::done(int result) {
  // Closing through accept, reject or the window's close goes through done, so the test stops even
  // while the dialog object lives on.
  channel_->stop.RequestStop();
  QDialog::done(result);
}

QString ConnectionTestDialog::Lines() const {
  return lvPassi_->toPlainText();
}

void ConnectionTestDialog::AddStep(const portal::ConnectionStep& step) {
  QTextCharFormat format;
  if (step.result == portal::ConnectionStep::Result::Failed) {
    // A failed step is dark red and bold, a passed one dark green, and any other result keeps the
    // default format.
    format.setForeground(QColor(0xb0, 0x00, 0x00));
    format.setFontWeight(QFont::Bold);
  } else if (step.result == portal::ConnectionStep::Result::Passed) {
    format.setForeground(QColor(0x00, 0x60, 0x00));
  }
  QTextCursor cursor(lvPassi_->document());
  cursor.movePosition(QTextCursor::End);
  // A new block is started only after the first line, so the text never begins with an empty line.
  if (!lvPassi_->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(portal::FormatStep(step)), format);
  lvPassi_->ensureCursorVisible();
}

void ConnectionTestDialog::TestEnded(bool passed) {
  // finished_ and passed_ keep the outcome for later reading. The label's colour follows the same
  // red and green as the steps.
  finished_ = true;
  passed_ = passed;
  lbEsito_->setText(
      QString::fromStdString(Messaggio(messages_, passed ? kConnectionPassed : kConnectionFailed)));
  lbEsito_->setStyleSheet(passed ? QStringLiteral("color: #006000; font-weight: bold;")
                                 : QStringLiteral("color: #b00000; font-weight: bold;"));
}

}  // namespace tessar::gui
