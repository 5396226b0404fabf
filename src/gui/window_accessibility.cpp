/*
 * Installs, at most once, a Qt accessibility factory that reports each BaseWindow as a window, or
 * as a dialog when its window type is Qt::Dialog.
 */
#include "gui/window_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "gui/base_window.h"

namespace tessar::gui {

namespace {

class BaseWindowAccessible : public QAccessibleWidget {
 public:
  explicit BaseWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  // Read when asked: a derived dialog sets its window flags after the base
  // constructor.
  QAccessible::Role role() const override {
    return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
  }
};

// Objects that are not base windows get null, which leaves them to Qt's other factories.
QAccessibleInterface* BaseWindowFactory(const QString&, QObject* object) {
  auto* window = qobject_cast<BaseWindow*>(object);
  if (!window) return nullptr;
  return new BaseWindowAccessible(window);
}

}  // namespace

void InstallWindowAccessibility() {
  // A function-local static runs its initializer only once, so later calls install nothing.
  static const bool installed = [] {
    QAccessible::installFactory(&BaseWindowFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace tessar::gui
