/*
 * Shows a run's log, its progress bar and the OK and INTERROMPI buttons. AppendLines queues lines
 * in pending_, and a zero-interval single-shot timer moves at most kLinesPerTurn of them into the
 * view on each turn of the event loop, restarting itself while any remain; ShowAllLines empties
 * the backlog at once. Apply sets the buttons and resets the bar according to the run state, and
 * ShowProgress replaces the bar with a reported permille.
 */
#include "gui/run_log_tab.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/tab_widgets.h"
#include "gui/window_fonts.h"

namespace tessar::gui {

namespace {
// Lines shown per turn of the event loop.
constexpr qsizetype kLinesPerTurn = 1000;
}  // namespace

RunLogTab::RunLogTab(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ts_elaborazione"));
  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setFont(FixedPitchFont(9, false));
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  pbProgress_ = new QProgressBar(this);
  pbProgress_->setObjectName(QStringLiteral("pbProgress"));
  // A range of 0 to 1 at value 0 shows an empty bar at 0% before any run.
  pbProgress_->setRange(0, 1);
  pbProgress_->setValue(0);
  pbProgress_->setTextVisible(true);

  auto* pnBtn2 = new QWidget(this);
  pnBtn2->setObjectName(QStringLiteral("pnBtn2"));
  auto* buttons = new QHBoxLayout(pnBtn2);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnOK_ = new QPushButton(QStringLiteral("OK"), pnBtn2);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setFont(Bold(btnOK_->font()));
  btnOK_->setMinimumSize(120, 30);
  btnInterrompi_ = new QPushButton(QStringLiteral("INTERROMPI"), pnBtn2);
  btnInterrompi_->setObjectName(QStringLiteral("btnInterrompi"));
  btnInterrompi_->setFont(Bold(btnInterrompi_->font()));
  btnInterrompi_->setMinimumSize(120, 30);
  // Hidden between runs, its place kept: the panel does not move as runs
  // come and go.
  QSizePolicy keepPlace = btnInterrompi_->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  btnInterrompi_->setSizePolicy(keepPlace);
  btnInterrompi_->hide();
  // "OK" in the middle as ever, "INTERROMPI" at its right: the two sides
  // share what is left equally.
  auto* right = new QHBoxLayout;
  right->addWidget(btnInterrompi_);
  right->addStretch();
  buttons->addStretch(1);
  buttons->addWidget(btnOK_);
  buttons->addLayout(right, 1);
  connect(btnOK_, &QPushButton::clicked, this, &RunLogTab::okClicked);
  connect(btnInterrompi_, &QPushButton::clicked, this, [this] {
    // One stop per run: the run ends as soon as it can.
    btnInterrompi_->setEnabled(false);
    emit stopClicked();
  });

  auto* v = new QVBoxLayout(this);
  v->addWidget(log_, 1);
  v->addWidget(pbProgress_);
  v->addWidget(pnBtn2);

  // With interval 0 the timer fires on the next turn of the event loop, once pending events such
  // as painting have been handled.
  showTimer_ = new QTimer(this);
  showTimer_->setSingleShot(true);
  showTimer_->setInterval(0);
  connect(showTimer_, &QTimer::timeout, this, [this] { ShowLines(kLinesPerTurn); });
}

void RunLogTab::AppendLines(const QStringList& lines) {
  pending_.append(lines);
  // A timer that is already running is left alone, so many calls within one turn still lead to a
  // single batch.
  if (!showTimer_->isActive()) showTimer_->start();
}

// Lines not yet shown are dropped too, so no line from before the clear can appear after it.
void RunLogTab::Clear() {
  pending_.clear();
  log_->clear();
}

void RunLogTab::ShowAllLines() {
  ShowLines(pending_.size());
}

// Example: with 2500 lines pending, this shows 1000 and restarts the timer, then 1000 on the next
// turn, then 500, and the timer stops. Each batch is joined with '\n' into one append rather than
// one append per line.
void RunLogTab::ShowLines(qsizetype count) {
  count = std::min(count, pending_.size());
  if (count > 0) log_->appendPlainText(pending_.mid(0, count).join(QChar('\n')));
  pending_.remove(0, count);
  if (pending_.isEmpty())
    showTimer_->stop();
  else if (!showTimer_->isActive())
    showTimer_->start();
}

void RunLogTab::ShowProgress(int permille, const QString& text) {
  // A range of 0 to 1000 lets the permille be the value directly, and %p% prints it as a
  // percentage: 500 shows 50%.
  pbProgress_->setRange(0, 1000);
  pbProgress_->setValue(permille);
  pbProgress_->setFormat(text + QStringLiteral("  %p%"));
}

void RunLogTab::Apply(const ControlState& controls, RunState state) {
  btnOK_->setEnabled(controls.btnOKEnabled);
  btnInterrompi_->setVisible(controls.btnInterrompiVisible);
  btnInterrompi_->setEnabled(controls.btnInterrompiVisible);
  // A finished run's bar is the one its end reported (ShowProgress).
  if (state == RunState::Running) {
    // Busy until the first report.
    pbProgress_->setRange(0, 0);
    pbProgress_->setFormat(QStringLiteral("%p%"));
  } else if (state == RunState::Idle) {
    // Back to an empty bar at 0%. A state that is neither Running nor Idle leaves the bar as
    // ShowProgress last set it.
    pbProgress_->setRange(0, 1);
    pbProgress_->setValue(0);
    pbProgress_->setFormat(QStringLiteral("%p%"));
  }
}

// Focus moves only when OK is enabled; otherwise it stays where it is.
void RunLogTab::FocusOk() {
  if (btnOK_->isEnabled()) btnOK_->setFocus();
}

}  // namespace tessar::gui
