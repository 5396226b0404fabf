#pragma once
#include <QFont>
#include <QString>
#include <initializer_list>
#include <map>
#include <string>

#include "core/run/main_form_model.h"

class QLabel;
class QLineEdit;
class QWidget;

// The pieces the main window's tabs share.
namespace tessar::gui {

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QFont Bold(QFont font);

// A name for assistive technologies from the captions that stand for a
// control on screen (a grid's row and column, a button's hint and the field
// it serves), as the catalogue gave them, without their mnemonic marks.
QString CaptionName(std::initializer_list<QString> captions);

// A label under its object name, the key of its texts in the language file.
QLabel* NamedLabel(const char* name, const char* caption, QWidget* parent);

// QLineEdit's maximum length cuts every text, the program's own included.
// Here it holds typing only: typing may shorten a longer text the program
// put in, but never make a text longer than the limit or than it was.
// A limit of 0 means none.
void LimitTyping(QLineEdit* edit, int limit);
// A text from the program (a loaded setting, a chosen file), shown whole.
void SetWholeText(QLineEdit* edit, const QString& text);

// The labelled edits of a tab, each bound by its name to a field of the
// main form's model.
class LabelledEdits {
 public:
  // The edit with the field's built-in text and typing limit, and its label
  // (named "SubLabel", the edit's buddy, translated under the edit's name).
  QLineEdit* Add(LabelledField& field, QWidget* parent, const char* hint = nullptr, bool password = false);
  QLineEdit* Edit(const std::string& name) const;
  QLabel* Label(const std::string& name) const;

  // The texts and captions of the model's fields into the edits held here.
  void Show(MainFormModel& model) const;
  // The captions only, as the catalogue gave them to the model.
  void ShowCaptions(MainFormModel& model) const;
  // The texts of the edits held here into the model's fields.
  void Take(MainFormModel& model) const;

 private:
  struct Bound {
    QLineEdit* edit;
    QLabel* label;
  };
  std::map<std::string, Bound> edits_;
};

}  // namespace tessar::gui
