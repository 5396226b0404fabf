/*
 * Shared behaviour of the program's Qt windows. FormCreate translates the texts, makes labels
 * plain text, disables the originating action and takes its caption. It then either registers the
 * window as the main window or shows it and lays it out. ApplyLayout passes the geometry, limits,
 * work area, resolution and saved per-user measures to layout::ApplyLayout and applies the result.
 * showEvent queues FormActivate once. closeEvent asks FormCloseQuery, then runs FormDestroy, which
 * saves the layout and re-enables the action, and deletes a dialog later. The destructor runs
 * FormDestroy when no close did.
 */
#include "gui/base_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>

#include "core/app/startup.h"
#include "core/i18n/message_table_f_padre.h"
#include "core/i18n/message_tables.h"
#include "core/util/text.h"
#include "gui/widget_component.h"
#include "gui/window_accessibility.h"
#include "gui/window_context.h"

namespace tessar {

namespace {

constexpr const char* kLayoutSection = "layout";

// Every '&' is removed, so a mnemonic text such as "&Invio" becomes "Invio".
std::string Caption(const QString& text) {
  QString s = text;
  s.remove(QChar('&'));
  return s.toStdString();
}

}  // namespace

BaseWindow::BaseWindow(WindowContext& context, QWidget* owner, QAction* originAction, bool fixedPosition,
                       bool fixedSize)
    : QWidget(owner, owner ? Qt::Dialog : Qt::Window),
      context_(context),
      origin_(originAction),
      helpNumber_(originAction ? originAction->data().toInt() : 0),
      fixedPosition_(fixedPosition),
      fixedSize_(fixedSize) {
  gui::InstallWindowAccessibility();
}

BaseWindow::~BaseWindow() {
  // The qualified call runs the base FormDestroy. destroyed_ keeps a window that was already
  // closed from saving its layout a second time.
  if (!destroyed_) BaseWindow::FormDestroy();
  // When the main window goes, the context's pointer is cleared, so other windows stop treating it
  // as main.
  if (context_.mainWindow == this) context_.mainWindow = nullptr;
}

Startup* BaseWindow::DataModule() const {
  return context_.dm;
}

bool BaseWindow::IsMainWindow() const {
  return context_.mainWindow == this;
}

void BaseWindow::FormCreate() {
  Startup* dm = context_.dm;
  if (dm) {
    gui::WidgetComponent self(this, FormClassName());
    dm->Catalogue().TraduciForm(self);
  }
  // What labels show may come from outside (a portal's answer, a file name):
  // never read as markup.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  if (origin_) {
    origin_->setEnabled(false);
    setWindowTitle(QString::fromStdString(Caption(origin_->text())));
  }
  if (dm) {
    // Looked up once so that capture mode records their texts.
    LookUpTable(dm->Catalogue(), f_padre::kTable);
  }
  if (helpNumber_ == 0) helpNumber_ = 1;
  // The first window to reach this point becomes the main window and is not shown here. Every
  // later window shows itself and is laid out at once.
  if (!context_.mainWindow) {
    // The main window lays itself out at its first activation.
    context_.mainWindow = this;
    return;
  }
  show();
  raise();
  activateWindow();
  ApplyLayout();
}

void BaseWindow::ApplyDefaultWindowFont() {
  if (context_.defaultWindowFont) setFont(*context_.defaultWindowFont);
}

layout::SavedLayout BaseWindow::ReadSavedLayout() const {
  layout::SavedLayout saved;
  if (!context_.dm) return saved;
  const UserStore& key = context_.dm->ChiaveLayout();
  const std::string name = objectName().toStdString();
  // Keys are the object name plus a suffix, such as "<name>.Left" in section "layout". Each value
  // is read as text and parsed by layout::ParseMeasure.
  auto read = [&](const char* suffix) {
    return layout::ParseMeasure(key.ReadString(kLayoutSection, name + suffix, {}));
  };
  saved.left = read(".Left");
  saved.top = read(".Top");
  saved.width = read(".Width");
  saved.height = read(".Height");
  return saved;
}

void BaseWindow::ApplyLayout() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // With no primary screen, the window keeps its geometry and limits unchanged.
  if (!screen) return;
  const QRect wa = screen->availableGeometry();
  layout::LayoutRequest r;
  r.window = {x(), y(), width(), height()};
  // Qt's "no maximum", QWIDGETSIZE_MAX, is passed as 0. A 0 in the result is turned back into
  // QWIDGETSIZE_MAX below.
  auto limit = [](int v) { return v >= QWIDGETSIZE_MAX ? 0 : v; };
  r.limits = {minimumWidth(), minimumHeight(), limit(maximumWidth()), limit(maximumHeight())};
  r.workArea = {wa.x(), wa.y(), wa.width(), wa.height()};
  // The screen's own resolution, once the pixel ratio is a whole one
  // (UseWholePixelRatios); at a ratio of 2 or more Qt scales the rule's result.
  r.resolution = qRound(screen->logicalDotsPerInch());
  r.fixedPosition = fixedPosition_;
  r.fixedSize = fixedSize_;
  r.resizable = resizable_;
  r.saved = ReadSavedLayout();
  const layout::LayoutResult out = layout::ApplyLayout(r);
  setMinimumSize(out.limits.minWidth, out.limits.minHeight);
  setMaximumSize(out.limits.maxWidth ? out.limits.maxWidth : QWIDGETSIZE_MAX,
                 out.limits.maxHeight ? out.limits.maxHeight : QWIDGETSIZE_MAX);
  move(out.window.left, out.window.top);
  resize(out.window.width, out.window.height);
}

bool BaseWindow::CheckNoOtherWindows() {
  std::vector<std::string> open;
  // findChildren searches all descendants. Only visible top-level windows owned by this one count,
  // and popups and tooltips are skipped.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (!w->isWindow() || !w->isVisible()) continue;
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
    open.push_back(w->windowTitle().toStdString());
  }
  if (open.empty()) return true;
  if (Startup* dm = context_.dm) {
    // The warning is msg03, a blank line, msg01, then one caption per line. The result is false
    // whether or not a data module exists to show it.
    std::string text = Messaggio(dm->Catalogue(), FindRecord(f_padre::kTable, "msg03")) + "\r\n\r\n" +
                       Messaggio(dm->Catalogue(), FindRecord(f_padre::kTable, "msg01")) + "\r\n";
    for (const auto& caption : open) text += "\r\n" + caption;
    dm->MessaggioAvviso(text);
  }
  return false;
}

bool BaseWindow::FormCloseQuery() {
  Startup* dm = context_.dm;
  // Only the main window asks, and not in batch mode or after SkipCloseQuestion.
  if (!IsMainWindow() || !dm || dm->ModoBatch || skipQuestion_) return true;
  const std::string question =
      text::Formatta(Messaggio(dm->Catalogue(), FindRecord(f_padre::kTable, "msg02")), {dm->NomeProdotto});
  return dm->Conferma(question, true);
}

void BaseWindow::SaveLayout() {
  if (!context_.dm || objectName().isEmpty()) return;
  // A minimized, maximized or full-screen geometry is not stored, so the next start gets the last
  // normal one.
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  try {
    UserStore& key = context_.dm->ChiaveLayout();
    const std::string name = objectName().toStdString();
    key.WriteInteger(kLayoutSection, name + ".Left", x());
    key.WriteInteger(kLayoutSection, name + ".Top", y());
    // Saved even when FixedSize keeps the next start from reading it back.
    if (resizable_) {
      key.WriteInteger(kLayoutSection, name + ".Width", width());
      key.WriteInteger(kLayoutSection, name + ".Height", height());
    }
  } catch (const std::exception&) {
    // A per-user store that cannot be written costs the layout, not the program.
  }
}

void BaseWindow::FormDestroy() {
  // destroyed_ is set first, so that neither closeEvent nor the destructor runs this again.
  destroyed_ = true;
  SaveLayout();
  if (origin_) origin_->setEnabled(true);
}

void BaseWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // activated_ keeps showEvent from queueing the set-up twice. formActivated_ is set only after
  // FormActivate returns, so Activated() is still false while it runs.
  if (activated_) return;
  activated_ = true;
  // Queued, so that the one-time set-up runs with the window already on screen.
  QMetaObject::invokeMethod(
      this,
      [this] {
        FormActivate();
        formActivated_ = true;
      },
      Qt::QueuedConnection);
}

QPushButton* BaseWindow::DefaultButton() const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->isDefault() && b->window() == this) return b;
  return nullptr;
}

void BaseWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    context_.ShowHelp(helpNumber_ ? helpNumber_ : 1, this);
    event->accept();
    return;
  }
  // Outside a QDialog a push button takes only Space; Return and the keypad's
  // Enter, which the focused widget left alone, press the focused button,
  // else the window's default one.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only the keypad modifier is ignored. Return or Enter with any other modifier goes to QWidget.
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    // The focused button is used if it lies in this window, else the default one. A disabled or
    // hidden button leaves the key to QWidget.
    if (!button || button->window() != this) button = DefaultButton();
    if (button && button->isEnabled() && button->isVisible()) {
      button->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void BaseWindow::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  if (!destroyed_) FormDestroy();
  // The main window is not deleted here. A refused close leaves everything as it was.
  if (!IsMainWindow()) deleteLater();
}

}  // namespace tessar
