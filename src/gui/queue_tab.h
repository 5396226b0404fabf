#pragma once
#include <QWidget>
#include <functional>

#include "core/forms/control_state.h"
#include "core/forms/queue_tab_view.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tessar::gui {

// The tab "Coda": the queue files waiting, the warning when the oldest waits
// too long, how the last run went, and a button that starts a run as
// "TRASMISSIONE" does. The texts come whole from the core's view.
class QueueTab : public QWidget {
  Q_OBJECT
 public:
  // readView reads the queue and the last run's summary again.
  explicit QueueTab(std::function<QueueTabView()> readView, QWidget* parent = nullptr);

  // Reads the queue again and shows it.
  void Refresh();
  void Apply(const ControlState& controls);

 signals:
  void transmitClicked();

 private:
  void Show(const QueueTabView& view);

  std::function<QueueTabView()> readView_;
  QTreeWidget* lvCoda_;
  QLabel* lbCodaRiepilogo_;
  QLabel* lbCodaAvviso_;
  QLabel* lbUltimaOra_;
  QLabel* lbUltimoEsito_;
  QLabel* lbUltimoErrore_;
  QPushButton* btnCodaTrasmetti_;
};

}  // namespace tessar::gui
