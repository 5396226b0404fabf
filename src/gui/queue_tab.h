#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/forms/control_state.h"
#include "core/forms/queue_tab_view.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tessar::gui {

// The tab "Coda": the queued and held files with the buttons that set one
// aside, put it back or show it, the latest delivered files with the button
// that sends one again, the warning when the oldest waits too long, the file
// the last run stopped on, how the last run went, and a button that starts a
// run as "TRASMISSIONE" does. The texts and which buttons a selection
// allows come whole from the core's view; the window asks and acts.
class QueueTab : public QWidget {
  Q_OBJECT
 public:
  // readView reads the queue and the last run's summary again.
  explicit QueueTab(std::function<QueueTabView()> readView, QWidget* parent = nullptr);

  // Reads the queue again and shows it, keeping the selected files selected
  // where they still are.
  void Refresh();
  void Apply(const ControlState& controls);

 signals:
  void transmitClicked();
  // The selected file of the queue list (hold, release, show) or of the
  // delivered ones (resend).
  void holdClicked(const QString& name);
  void releaseClicked(const QString& name);
  void showClicked(const QString& name);
  void resendClicked(const QString& name);

 private:
  void Show(const QueueTabView& view);
  void UpdateButtons();
  std::optional<std::size_t> SelectedRow(QTreeWidget* list) const;
  QString SelectedName(QTreeWidget* list) const;

  std::function<QueueTabView()> readView_;
  QueueTabView view_;
  bool actionsAllowed_ = false;
  QTreeWidget* lvCoda_;
  QTreeWidget* lvBackup_;
  QLabel* lbCodaRiepilogo_;
  QLabel* lbCodaAvviso_;
  QLabel* lbCodaRifiuto_;
  QLabel* lbBackup_;
  QLabel* lbUltimaOra_;
  QLabel* lbUltimoEsito_;
  QLabel* lbUltimoErrore_;
  QPushButton* btnCodaMettiDaParte_;
  QPushButton* btnCodaRimettiInCoda_;
  QPushButton* btnCodaMostra_;
  QPushButton* btnBackupReinvia_;
  QPushButton* btnCodaTrasmetti_;
};

}  // namespace tessar::gui
