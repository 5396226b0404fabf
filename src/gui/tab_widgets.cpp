/*
 * Helpers the main window's tabs share. LimitTyping and SetWholeText cooperate through the edit's
 * dynamic property "typingLimit": the first stores the limit and widens maxLength only as far as
 * typed text already reaches; the second lifts maxLength enough for a program text to fit whole.
 * LabelledEdits keeps a name-to-(edit, label) map. Show, ShowCaptions and Take walk every field of
 * the model and skip any whose name has no edit here, so one model serves several tabs.
 */
#include "gui/tab_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <algorithm>

#include "gui/widget_component.h"

namespace tessar::gui {

namespace {

// QLineEdit's own default maximum length.
constexpr int kNoTypingLimit = 32767;
constexpr const char* kTypingLimit = "typingLimit";

}  // namespace

QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

QString CaptionName(std::initializer_list<QString> captions) {
  QStringList words;
  // Each caption is copied, stripped of '&' and of surplus spaces: "&Sfoglia " and "Nome  file"
  // give "Sfoglia Nome file"; empty captions are dropped.
  for (QString caption : captions) {
    caption.remove(QChar('&'));
    caption = caption.simplified();
    if (!caption.isEmpty()) words.append(caption);
  }
  return words.join(QChar(' '));
}

QLabel* NamedLabel(const char* name, const char* caption, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

void LimitTyping(QLineEdit* edit, int limit) {
  if (limit <= 0) limit = kNoTypingLimit;
  edit->setProperty(kTypingLimit, limit);
  edit->setMaxLength(limit);
  // After each keystroke the cap becomes the larger of the limit and the current length: with
  // limit 10 and a loaded 25-character text, deleting one character caps it at 24, and shortening
  // it to 8 brings the cap back to 10.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, limit](const QString& text) {
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
  });
}

void SetWholeText(QLineEdit* edit, const QString& text) {
  const int limit = edit->property(kTypingLimit).toInt();
  // maxLength is raised before setText, which would otherwise cut the text; an edit without the
  // property counts as unlimited.
  edit->setMaxLength(std::max(limit > 0 ? limit : kNoTypingLimit, static_cast<int>(text.size())));
  edit->setText(text);
}

QLineEdit* LabelledEdits::Add(LabelledField& field, QWidget* parent, const char* hint, bool password) {
  auto* edit = new QLineEdit(Q(field.builtInText), parent);
  edit->setObjectName(Q(field.name));
  LimitTyping(edit, field.maxLength);
  if (hint) edit->setToolTip(QString::fromUtf8(hint));
  if (password) edit->setEchoMode(QLineEdit::Password);
  auto* label = new QLabel(Q(field.labelCaption), parent);
  label->setObjectName(QStringLiteral("SubLabel"));
  label->setBuddy(edit);
  WidgetComponent::SetEditLabel(edit, label);
  // A second Add under the same field name replaces the first pair in the map.
  edits_[field.name] = {edit, label};
  return edit;
}

QLineEdit* LabelledEdits::Edit(const std::string& name) const {
  // at() throws std::out_of_range for a name never added.
  return edits_.at(name).edit;
}

QLabel* LabelledEdits::Label(const std::string& name) const {
  return edits_.at(name).label;
}

void LabelledEdits::Show(MainFormModel& model) const {
  for (LabelledField* f : model.Campi()) {
    const auto it = edits_.find(f->name);
    // Fields that belong to another tab are skipped.
    if (it == edits_.end()) continue;
    SetWholeText(it->second.edit, Q(f->text));
    it->second.label->setText(Q(f->labelCaption));
  }
}

void LabelledEdits::ShowCaptions(MainFormModel& model) const {
  for (LabelledField* f : model.Campi())
    if (const auto it = edits_.find(f->name); it != edits_.end())
      it->second.label->setText(Q(f->labelCaption));
}

void LabelledEdits::Take(MainFormModel& model) const {
  for (LabelledField* f : model.Campi())
    if (const auto it = edits_.find(f->name); it != edits_.end())
      f->text = it->second.edit->text().toStdString();
}

}  // namespace tessar::gui
