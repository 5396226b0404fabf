#pragma once
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "core/i18n/component.h"

namespace tessar::gui {

// The catalogue's view of a Qt window: the window owns every named widget,
// action and menu below it, as a Delphi form owns its components, so that the
// keys are the object names. Caption is a widget's text, title or window
// title (a tab page's tab text); Hint is its tool tip; the label of a labelled
// edit, set in the edit's "EditLabel" property, is its sub-component.
class WidgetComponent final : public Component {
 public:
  // The window, with className in the Delphi form ("TfMain": section "fMain").
  WidgetComponent(QObject* window, std::string className);

  std::string ClassName() const override { return className_; }
  std::string Name() const override;
  bool IsKindOf(std::string_view className) const override;
  std::vector<Component*> Components() const override;
  std::optional<std::string> GetText(std::string_view property) const override;
  void SetText(std::string_view property, const std::string& value) override;
  Component* EditLabel() const override { return editLabel_.get(); }
  int ItemCount() const override;
  std::string Item(int index) const override;
  void SetItem(int index, const std::string& value) override;

  // Marks label as the labelled edit's label; it is then reached only
  // through the edit.
  static void SetEditLabel(QObject* edit, QObject* label);

 private:
  WidgetComponent(QObject* object, bool form);

  QPointer<QObject> object_;
  bool form_;
  std::string className_;
  std::vector<std::unique_ptr<WidgetComponent>> owned_;
  std::unique_ptr<WidgetComponent> editLabel_;
};

}  // namespace tessar::gui
