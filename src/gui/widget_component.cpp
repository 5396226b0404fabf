/*
 * Presents a Qt window and its named children to the translation catalogue as components keyed by
 * object name. The public constructor wraps the window under the class name it is given and
 * gathers every qualifying descendant, at any depth, into one flat list; each entry gets a class
 * name from its Qt type and has no components of its own. Caption and Hint map onto each type's Qt
 * text. Objects are held through QPointer, so once one is destroyed, reads give nothing and writes
 * throw.
 */
#include "gui/widget_component.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include "core/util/error.h"

namespace tessar::gui {

namespace {

// The first property holds the label object on its edit; the second flags the label so that it is
// kept out of the list and classed as bound.
constexpr const char* kEditLabel = "EditLabel";
constexpr const char* kIsEditLabel = "tessarIsEditLabel";

// The tab widget a page belongs to, or null.
QTabWidget* TabOf(const QObject* o) {
  // A tab page sits inside the tab widget's internal stacked widget, so the grandparent is checked
  // only when the parent is a QStackedWidget.
  const auto* w = qobject_cast<const QWidget*>(o);
  if (!w || !w->parentWidget()) return nullptr;
  if (!qobject_cast<QStackedWidget*>(w->parentWidget())) return nullptr;
  return qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget());
}

// The order matters: a tab page is a sheet whatever its own type, and a menu, itself a widget, is
// matched before the button and label cases. A button is a check box only when its exact class is
// QCheckBox; any other button class, subclasses included, gives TButton. Anything unmatched is a
// panel.
std::string DelphiClass(const QObject* o) {
  if (TabOf(o)) return "TTabSheet";
  if (qobject_cast<const QAction*>(o)) return "TAction";
  if (qobject_cast<const QMenu*>(o)) return "TMenuItem";
  if (qobject_cast<const QLineEdit*>(o)) return o->property(kEditLabel).isValid() ? "TLabeledEdit" : "TEdit";
  if (qobject_cast<const QAbstractButton*>(o)) {
    const std::string qt = o->metaObject()->className();
    return qt == "QCheckBox" ? "TCheckBox" : "TButton";
  }
  if (qobject_cast<const QLabel*>(o)) return o->property(kIsEditLabel).toBool() ? "TBoundLabel" : "TLabel";
  if (qobject_cast<const QGroupBox*>(o)) return "TGroupBox";
  if (qobject_cast<const QTabWidget*>(o)) return "TPageControl";
  if (qobject_cast<const QComboBox*>(o)) return "TComboBox";
  if (qobject_cast<const QListView*>(o)) return "TListBox";
  if (qobject_cast<const QProgressBar*>(o)) return "TProgressBar";
  return "TPanel";
}

// Unnamed objects and Qt's internal ones, whose names start with qt_, have no key; a flagged edit
// label is reached through its edit instead.
bool Owned(const QObject* o) {
  const QString name = o->objectName();
  if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
  if (o->property(kIsEditLabel).toBool()) return false;
  return qobject_cast<const QWidget*>(o) || qobject_cast<const QAction*>(o);
}

}  // namespace

WidgetComponent::WidgetComponent(QObject* window, std::string className)
    : object_(window), form_(true), className_(std::move(className)) {
  // findChildren searches recursively, so nested widgets are listed directly under the window.
  for (QObject* o : window->findChildren<QObject*>())
    if (Owned(o)) owned_.push_back(std::unique_ptr<WidgetComponent>(new WidgetComponent(o, false)));
}

WidgetComponent::WidgetComponent(QObject* object, bool form)
    : object_(object), form_(form), className_(DelphiClass(object)) {
  // value<QObject*>() gives null when the property is unset, which leaves editLabel_ empty.
  if (auto* label = object->property(kEditLabel).value<QObject*>())
    editLabel_ = std::unique_ptr<WidgetComponent>(new WidgetComponent(label, false));
}

// The label is stored as a QVariant holding a QObject pointer, which the private constructor reads
// back.
void WidgetComponent::SetEditLabel(QObject* edit, QObject* label) {
  edit->setProperty(kEditLabel, QVariant::fromValue(label));
  label->setProperty(kIsEditLabel, true);
}

std::string WidgetComponent::Name() const {
  return object_ ? object_->objectName().toStdString() : std::string();
}

// For example, a labelled edit answers true to TEdit, and the window answers true to TForm and
// TControl; a menu answers false to TControl.
bool WidgetComponent::IsKindOf(std::string_view className) const {
  if (className == className_) return true;
  if (form_) return className == "TForm" || className == "TControl";
  if (className == "TControl") return object_ && object_->isWidgetType() && !qobject_cast<QMenu*>(object_);
  if (className == "TEdit") return className_ == "TLabeledEdit";
  if (className == "TLabel") return className_ == "TBoundLabel";
  return false;
}

std::vector<Component*> WidgetComponent::Components() const {
  std::vector<Component*> out;
  for (const auto& c : owned_) out.push_back(c.get());
  return out;
}

std::optional<std::string> WidgetComponent::GetText(std::string_view property) const {
  QObject* o = object_;
  if (!o) return std::nullopt;
  auto* w = qobject_cast<QWidget*>(o);
  if (property == "Caption") {
    if (form_ && w) return w->windowTitle().toStdString();
    if (QTabWidget* tabs = TabOf(o)) return tabs->tabText(tabs->indexOf(w)).toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title().toStdString();
    if (auto* a = qobject_cast<QAction*>(o)) return a->text().toStdString();
    if (auto* m = qobject_cast<QMenu*>(o)) return m->title().toStdString();
    return std::nullopt;
  }
  // Menus give no hint; any other widget gives its tool tip.
  if (property == "Hint") {
    if (auto* a = qobject_cast<QAction*>(o)) return a->statusTip().toStdString();
    if (w && !qobject_cast<QMenu*>(w)) return w->toolTip().toStdString();
    return std::nullopt;
  }
  return std::nullopt;
}

void WidgetComponent::SetText(std::string_view property, const std::string& value) {
  QObject* o = object_;
  if (!o) throw Error("componente distrutto");
  const QString v = QString::fromStdString(value);
  auto* w = qobject_cast<QWidget*>(o);
  if (property == "Caption") {
    // Each case returns the setter's void result, which ends the call; a property or object type
    // with no case falls through to the throw.
    if (form_ && w) return w->setWindowTitle(v);
    if (QTabWidget* tabs = TabOf(o)) return tabs->setTabText(tabs->indexOf(w), v);
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->setText(v);
    if (auto* l = qobject_cast<QLabel*>(o)) return l->setText(v);
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->setTitle(v);
    if (auto* a = qobject_cast<QAction*>(o)) return a->setText(v);
    if (auto* m = qobject_cast<QMenu*>(o)) return m->setTitle(v);
  } else if (property == "Hint") {
    if (auto* a = qobject_cast<QAction*>(o)) return a->setStatusTip(v);
    if (w) return w->setToolTip(v);
  }
  throw Error("proprietà non assegnabile");
}

// Only combo boxes have items; any other object reports none, and SetItem leaves it unchanged.
int WidgetComponent::ItemCount() const {
  auto* c = qobject_cast<QComboBox*>(object_);
  return c ? c->count() : 0;
}

std::string WidgetComponent::Item(int index) const {
  auto* c = qobject_cast<QComboBox*>(object_);
  return c ? c->itemText(index).toStdString() : std::string();
}

void WidgetComponent::SetItem(int index, const std::string& value) {
  if (auto* c = qobject_cast<QComboBox*>(object_)) c->setItemText(index, QString::fromStdString(value));
}

}  // namespace tessar::gui
