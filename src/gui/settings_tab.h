#pragma once
#include <QWidget>
#include <string>

#include "core/forms/control_state.h"
#include "core/run/main_form_model.h"
#include "gui/tab_widgets.h"

class QLabel;
class QPushButton;

namespace tessar::gui {

// The tab "Parametri": the portal's and the run's settings as labelled edits
// bound to the main form's model, the browse buttons of the transactions file
// and of the save folder, and "TRASMISSIONE" with the environment beside it.
class SettingsTab : public QWidget {
  Q_OBJECT
 public:
  // applicationFolder: where the file dialog starts.
  SettingsTab(MainFormModel& model, std::string applicationFolder, QWidget* parent = nullptr);

  // The model's texts and captions into the edits.
  void ShowModel();
  void ShowCaptions();
  // The edits' texts into a model: the session's, or a copy of it.
  void Take(MainFormModel& into) const { edits_.Take(into); }

  // Three spaces, the name and three spaces beside the button; hidden for
  // the environment "{default}".
  void ShowEnvironment(const std::string& environment);
  void Apply(const ControlState& controls);
  // The button takes the focus when it can.
  void FocusTransmit();

  // The transactions file's field and its label's caption, as shown.
  std::string SourceField() const;
  std::string SourceCaption() const;

 signals:
  void transmitClicked();

 private:
  void btnSfoglia1Click();
  void btnSfoglia2Click();
  // The browse buttons show "...": their names for assistive technologies
  // come from their hint and the field they fill.
  void NameBrowseButtons();

  MainFormModel& model_;
  std::string applicationFolder_;
  LabelledEdits edits_;
  QPushButton* btnSfoglia1_ = nullptr;
  QPushButton* btnSfoglia2_ = nullptr;
  QPushButton* btnElabora_;
  QLabel* lbAmbiente_;
};

}  // namespace tessar::gui
