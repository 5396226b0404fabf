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
// thread waits for the answer. The text is shown as plain text, never as
// markup (it may quote a portal or a file name), and a long one as a bounded
// excerpt with the whole text in the box's details, so that no box outgrows
// the screen.
class MessageBoxes : public QObject, public UserMessages {
  Q_OBJECT
 public:
  // The boxes may be created before the start-up activates the language: the
  // button texts are looked up at each box.
  explicit MessageBoxes(Messages& messages, QObject* parent = nullptr);

  int MostraMessaggio(const std::string& caption, const std::string& text, int flags) override;

 private:
  int Mostra(const QString& caption, const std::string& text, int flags);
  // A button's text in the active language, the built-in one before any.
  QString ButtonText(const MessageRecord& record) const;

  Messages& messages_;
};

// CR LF and lone CR as line breaks of a Qt text.
QString WithLineBreaks(const std::string& text);

}  // namespace tessar::gui
