#pragma once
#include <QStringList>
#include <QWidget>

#include "core/forms/control_state.h"
#include "core/queue/run_settings.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tessar::gui {

// The tab "Elaborazione": the run's log as it grows, the progress bar with
// the core's progress line, "INTERROMPI" while a run works and "OK" back to
// the settings.
class RunLogTab : public QWidget {
  Q_OBJECT
 public:
  explicit RunLogTab(QWidget* parent = nullptr);

  // Lines are shown in batches, once the window's thread has the time, so
  // that a run that logs faster than the view takes cannot hold up painting.
  void AppendLines(const QStringList& lines);
  void Clear();
  // Every line received so far on screen.
  void ShowAllLines();

  void ShowProgress(int permille, const QString& text);
  void Apply(const ControlState& controls, RunState state);
  // "OK" takes the focus when it can.
  void FocusOk();

 signals:
  void okClicked();
  void stopClicked();

 private:
  void ShowLines(qsizetype count);

  QPlainTextEdit* log_;
  QProgressBar* pbProgress_;
  QPushButton* btnOK_;
  QPushButton* btnInterrompi_;
  QStringList pending_;
  QTimer* showTimer_;
};

}  // namespace tessar::gui
