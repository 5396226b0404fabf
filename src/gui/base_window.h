#pragma once
#include <QPointer>
#include <QWidget>
#include <string>

#include "core/forms/window_layout.h"

class QAction;
class QPushButton;

namespace tessar {

class Startup;
struct WindowContext;

// The base of every window of the program: translation of its texts, the
// caption and help number taken from the command that opened it (disabled
// while the window lives), a remembered layout per user, size limits scaled
// away from 96 dots per inch, the question before the main window closes,
// and the check that no other window is open.
//
// A derived window builds its widgets in its constructor and then calls its
// own FormCreate, which calls the base one first. What the windows share (the
// data module, the dialogs' font, the guide's opener, the main window) comes
// from the context given to the constructor.
class BaseWindow : public QWidget {
  Q_OBJECT
 public:
  // owner: the main window for dialogs (null for the main window). The
  // context outlives the window.
  BaseWindow(WindowContext& context, QWidget* owner, QAction* originAction, bool fixedPosition,
             bool fixedSize);
  ~BaseWindow() override;

  WindowContext& Context() const { return context_; }
  Startup* DataModule() const;

  bool FixedPosition() const { return fixedPosition_; }
  bool FixedSize() const { return fixedSize_; }
  void SetFixedPosition(bool v) { fixedPosition_ = v; }
  void SetFixedSize(bool v) { fixedSize_ = v; }
  int HelpNumber() const { return helpNumber_; }
  QAction* OriginAction() const { return origin_; }

  // True once the one-time set-up of the first activation has run.
  bool Activated() const { return formActivated_; }

  void ApplyLayout();
  bool CheckNoOtherWindows();

  // The window's class name in the Delphi form: section of its texts.
  virtual std::string FormClassName() const = 0;

 protected:
  virtual void FormCreate();
  // Runs once, once the window is on screen.
  virtual void FormActivate() {}
  // True when the window may close.
  virtual bool FormCloseQuery();
  virtual void FormDestroy();

  // Dialogs created through the base constructor take the class-wide font.
  void ApplyDefaultWindowFont();
  // A window whose border cannot be dragged keeps its size.
  void SetResizable(bool v) { resizable_ = v; }
  // The next close happens without the question.
  void SkipCloseQuestion() { skipQuestion_ = true; }
  bool IsMainWindow() const;

  void showEvent(QShowEvent* event) override;
  // F1: the user guide at the window's help number. Return and Enter: the
  // focused push button, else the window's default one.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  layout::SavedLayout ReadSavedLayout() const;
  QPushButton* DefaultButton() const;
  void SaveLayout();

  WindowContext& context_;
  QPointer<QAction> origin_;
  int helpNumber_ = 0;
  bool fixedPosition_;
  bool fixedSize_;
  bool resizable_ = true;
  bool skipQuestion_ = false;
  bool activated_ = false;
  bool formActivated_ = false;
  bool destroyed_ = false;
};

}  // namespace tessar
