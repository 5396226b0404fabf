#pragma once
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tessar {

class MessageCatalogue;
struct WindowContext;

// The start-up's dialog for the configuration file's name: a file-name edit
// with a browse button, OK and Annulla; closing it counts as Annulla. It is
// shown only when the name proposed cannot be opened as it is, or while Ctrl
// is held (the start-up's selection loop decides, ConfigurationFileDialog only asks).
class ConfigurationFileDialog : public QDialog {
  Q_OBJECT
 public:
  // catalogue: translates the dialog's texts (section "fLoginINI"); none
  // keeps the built-in ones. context: the windows' font and the guide for
  // F1; none keeps Qt's font and F1 does nothing.
  explicit ConfigurationFileDialog(MessageCatalogue* catalogue, const WindowContext* context = nullptr,
                                   QWidget* parent = nullptr);

  // Shows the dialog modally with the proposed text: the text when it
  // closes with OK, nothing on Annulla or close.
  std::optional<std::string> Ask(const std::string& proposed);

  // The file-open dialog's filter: the Windows form "text|pattern|text|pattern"
  // in Qt's form "text (pattern);;text (pattern)".
  static QString QtFilter(const std::string& filter);

  // Help number of the dialog's section of the user guide.
  static constexpr int kHelpNumber = 2;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void btnSfogliaClick();

  MessageCatalogue* catalogue_;
  const WindowContext* context_;
  QLabel* Label1_;
  QLineEdit* edNomeFile_;
  QToolButton* btnSfoglia_;
  QPushButton* btnOk_;
  QPushButton* btnAnnulla_;
};

}  // namespace tessar
