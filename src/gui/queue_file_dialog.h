#pragma once
#include <QDialog>
#include <string>

#include "core/i18n/messages.h"

class QPlainTextEdit;

namespace tessar::gui {

// "Mostra" of the "Coda" tab: a queue file as the portal receives it, read
// only, as plain text.
class QueueFileDialog : public QDialog {
  Q_OBJECT
 public:
  // path: where the file is; text: the file after the delivery's
  // cleaning, lines ending in CR LF.
  QueueFileDialog(Messages& messages, const std::string& name, const std::string& path,
                  const std::string& text, QWidget* parent = nullptr);

  QString Text() const;

 private:
  QPlainTextEdit* pteCodaMostra_;
};

}  // namespace tessar::gui
