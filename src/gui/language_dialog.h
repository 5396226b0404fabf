#pragma once
#include "gui/base_window.h"
#include "gui/window_context.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace tessar {

// The choice of the language among the language files. Not modal; opened by
// the main window's "Lingua", which stays disabled while the dialog lives.
// A new language is stored for the user and the program closes (the
// catalogue's msg13): the texts change at the next start. OK stays disabled
// while no language is selected.
class LanguageDialog : public BaseWindow {
  Q_OBJECT
 public:
  LanguageDialog(WindowContext& context, QWidget* owner, QAction* originAction);

  std::string FormClassName() const override { return "TfLingua"; }

 protected:
  void FormCreate() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void btnOkClick();
  void btnAnnullaClick();

  QLabel* lbElenco_;
  QListWidget* lbLingue_;
  QLabel* img_;
  QPushButton* btnOk_;
  QPushButton* btnAnnulla_;
};

}  // namespace tessar
