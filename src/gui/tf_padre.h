#pragma once
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "core/forms/window_layout.h"

class QAction;

namespace tessar {
class HelpOpener;
class Tdm_main_;
}  // namespace tessar

namespace tessar {

// The base of every window of the program: translation of its texts, the
// caption and help number taken from the command that opened it (disabled
// while the window lives), a remembered layout per user, size limits scaled
// away from 96 dots per inch, the question before the main window closes,
// and the check that no other window is open.
//
// A derived window builds its widgets in its constructor and then calls its
// own FormCreate, which calls the base one first.
class Tf_padre_ : public QWidget {
  Q_OBJECT
 public:
  // owner: the main window for dialogs (null for the main window).
  Tf_padre_(QWidget* owner, QAction* originAction, bool fixedPosition, bool fixedSize);
  ~Tf_padre_() override;

  // Class-wide values, set by the start-up.
  static void SetDataModule(Tdm_main_* dm) { dmMain_ = dm; }
  static Tdm_main_* DataModule() { return dmMain_; }
  static void SetDefaultWindowFont(std::optional<QFont> font) { defaultWindowFont_ = std::move(font); }
  static const std::optional<QFont>& DefaultWindowFont() { return defaultWindowFont_; }
  static Tf_padre_* MainWindow() { return mainWindow_; }
  // The opener of the user guide for F1; none: F1 tells where the guide is.
  static void SetHelpOpener(HelpOpener* opener) { helpOpener_ = opener; }
  // Opens the guide of the active language at the help number; a guide
  // that is missing, or that no program could open, is told in a box.
  static void ShowHelp(int helpNumber);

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
  bool IsMainWindow() const { return mainWindow_ == this; }

  void showEvent(QShowEvent* event) override;
  // F1: the user guide at the window's help number.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  layout::SavedLayout ReadSavedLayout() const;
  void SaveLayout();

  static inline Tdm_main_* dmMain_ = nullptr;
  static inline std::optional<QFont> defaultWindowFont_;
  static inline Tf_padre_* mainWindow_ = nullptr;
  static inline HelpOpener* helpOpener_ = nullptr;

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
