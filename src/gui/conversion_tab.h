#pragma once
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "core/forms/conversion_tab_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessar::gui {

// The tab "Conversione": the switch and the sixteen fields of the line
// conversion bound to the conversion tab's model, which decides what is
// enabled and what the three preview lines show; the buttons of the test and
// of the save.
class ConversionTab : public QWidget {
  Q_OBJECT
 public:
  explicit ConversionTab(ConversionTabModel& model, QWidget* parent = nullptr);

  // The model's texts and state into the widgets.
  void ShowModel();
  // The switch and the fields' texts into the model.
  void Take();
  // Each field's name for assistive technologies from its row's and its
  // column's captions ("Badge Posizione"), once the catalogue has set them.
  void ShowCaptions();

 signals:
  void testClicked();
  void saveClicked();

 private:
  void edConv_Change();
  void edConvCausPosChange();
  void edConvTermPosChange();

  ConversionTabModel& model_;
  // Set while the model is shown, so that the widgets' own change signals
  // do not feed it back.
  bool showing_ = false;
  QCheckBox* cbConv_;
  std::map<std::string, QLineEdit*> edits_;
  struct CaptionedField {
    QLineEdit* edit;
    QLabel* row;
    QLabel* column;  // null where the row's label says it all
  };
  std::vector<CaptionedField> captioned_;
  QPushButton* btnConvTest_;
  QLabel* lbConvTestHeader_;
  QLabel* lbConvTestPre_;
  QLabel* lbConvTestPost_;
};

}  // namespace tessar::gui
