#pragma once
#include <QObject>
#include <QString>
#include <string>

#include "core/i18n/messages.h"
#include "core/ui/user_messages.h"

namespace tessar::gui {

// Message boxes of the window front: caption, icon, buttons and default
// button from the Windows style flags. Callable from any thread: the box is
// shown by the thread that created this object, and a caller on another
// thread waits for the answer.
class MessageBoxes : public QObject, public UserMessages {
  Q_OBJECT
 public:
  // Button texts are looked up here, once, so that capture mode records them.
  explicit MessageBoxes(Messages& messages, QObject* parent = nullptr);

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override;

 private:
  int Mostra(const QString& caption, const QString& text, int flags);

  QString ok_;
  QString cancel_;
};

// CR LF and lone CR as line breaks of a Qt text.
QString WithLineBreaks(const std::string& text);

}  // namespace tessar::gui
