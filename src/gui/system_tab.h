#pragma once
#include <QWidget>

#include "core/run/main_form_model.h"
#include "gui/tab_widgets.h"

class QCheckBox;

namespace tessar::gui {

// The tab "Sistema": the proxy server, the certificates' check and the size
// of the queue files, bound to the main form's model, and the button of the
// connection test.
class SystemTab : public QWidget {
  Q_OBJECT
 public:
  explicit SystemTab(MainFormModel& model, QWidget* parent = nullptr);

  void ShowModel();
  void ShowCaptions() { edits_.ShowCaptions(model_); }
  // The widgets' values into a model: the session's, or a copy of it.
  void Take(MainFormModel& into) const;

 signals:
  void connectionTestClicked();

 private:
  MainFormModel& model_;
  LabelledEdits edits_;
  QCheckBox* cbProxyEnabled_;
  QCheckBox* cbBypassCertCheck_;
};

}  // namespace tessar::gui
