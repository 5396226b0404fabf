#pragma once
#include <QPointer>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/forms/main_form_model.h"
#include "core/run/run_settings.h"
#include "core/util/stop_token.h"
#include "gui/tf_padre.h"

class QAction;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace tessar {

class TdmMain;
struct LabelledField;
class UserMessages;

namespace gui {
class ConnectionTestThreads;
class CredentialsPrompt;
class MessageBoxes;
class RunWorker;
}  // namespace gui

class MainSession;
struct ControlState;
struct RunProgress;

// The desktop's program for the file's type.
void OpenWithDesktop(const std::string& path);

// The program's main window: the settings on three tabs, "TRASMISSIONE",
// the run's log on the fourth tab; in unattended mode one run by itself, then
// the window closes and leaves the outcome as exit code. A thin adapter: what
// the run and the tabs decide stays in the core's models.
class TfMain : public Tf_padre_ {
  Q_OBJECT
 public:
  // Sets the window front's message boxes into dm for the window's lifetime.
  explicit TfMain(TdmMain& dm);
  ~TfMain() override;

  std::string FormClassName() const override { return "TfMain"; }

  // The process exit code once the window is closed: the outcome of the run
  // when unattended, else 0.
  int ExitCode() const;
  RunState State() const { return state_; }
  bool RunBusy() const;

  // Opens the language dialog with this window as owner and the action as
  // origin; none yet means the command does nothing.
  static inline std::function<void(TfMain&, QAction*)> createLanguageDialog;
  // Opens the conversion test's result with the desktop's opener.
  static inline std::function<void(const std::string&)> openFile = [](const std::string& path) {
    OpenWithDesktop(path);
  };

 protected:
  void FormCreate() override;
  void FormActivate() override;
  bool FormCloseQuery() override;

 private:
  void BuildUi();
  QWidget* BuildParametri();
  QWidget* BuildSistema();
  QWidget* BuildConversione();
  QWidget* BuildElaborazione();
  QLineEdit* LabelledEdit(LabelledField& field, QWidget* parent, QLabel** label);
  QLineEdit* ConversionEdit(const char* name, int maxLength, QWidget* parent);
  QLabel* Label(const char* name, const char* caption, QWidget* parent);

  void UpdateControls();
  void ModelToControls();
  void ControlsToModel();
  void ConversionToControls();
  void ConversionFromControls();
  void FlushLog();
  void RunEnded();
  void PostProgress(const RunProgress& progress);
  void ShowProgress();
  void FinishRunWhenShown();

  void btnElaboraClick();
  void btnOKClick();
  void btnSfoglia1Click();
  void btnSfoglia2Click();
  void acLinguaExecute();
  void acUscitaExecute();
  void timerUscitaTimer();
  void edConv_Change();
  void edConvCausPosChange();
  void edConvTermPosChange();
  void btnConvTestClick();
  void btnConvSaveClick();

  // The operator's tools: the "Coda" tab and the connection test.
  QWidget* BuildCoda();
  QLayout* BuildConnectionTestRow(QWidget* page);
  void UpdateOperatorTools(const ControlState& cs);
  void RefreshCoda();
  void btnCodaTrasmettiClick();
  void btnVerificaConnessioneClick();
  // The fields of the parameters and system tabs as typed, not yet taken.
  MainFormModel TypedModel() const;

  TdmMain& dm_;
  gui::MessageBoxes* boxes_;
  UserMessages* previousBoxes_;
  gui::CredentialsPrompt* credentials_;
  std::unique_ptr<MainSession> session_;
  gui::RunWorker* worker_;
  RunState state_ = RunState::Idle;
  bool conversionUpdating_ = false;
  bool endPending_ = false;
  std::atomic<bool> exitTimerWanted_{false};
  StopToken stop_;
  // The latest progress report of the run, waiting for the window's thread.
  std::mutex progressMutex_;
  std::unique_ptr<RunProgress> progress_;
  bool progressPosted_ = false;

  // Lines the run added on its thread, waiting for the window's thread.
  struct PendingLine {
    bool clear;
    std::string text;
  };
  std::mutex pendingMutex_;
  std::deque<PendingLine> pending_;
  bool flushPosted_ = false;
  int logObserver_ = 0;

  QMenuBar* mn_;
  QMenu* mnFile_;
  QAction* acLingua_;
  QAction* acUscita_;
  QTabWidget* tsc_;
  QWidget* tsParametri_;
  QWidget* tsSistema_;
  QWidget* tsConversione_;
  QWidget* tsElaborazione_;
  std::map<std::string, QLineEdit*> edits_;  // labelled edits by name
  std::map<std::string, QLabel*> editLabels_;
  QPushButton* btnSfoglia1_;
  QPushButton* btnSfoglia2_;
  QPushButton* btnElabora_;
  QLabel* lbAmbiente_;
  QCheckBox* cbProxyEnabled_;
  QCheckBox* cbBypassCertCheck_;
  QCheckBox* cbConv_;
  std::map<std::string, QLineEdit*> convEdits_;
  QPushButton* btnConvTest_;
  QPushButton* btnConvSave_;
  QLabel* lbConvTestHeader_;
  QLabel* lbConvTestPre_;
  QLabel* lbConvTestPost_;
  QPlainTextEdit* log_;
  QProgressBar* pbProgress_;
  QPushButton* btnOK_;
  QTimer* timerUscita_;
  QTimer* timerTerminazione_;

  // The operator's tools.
  QWidget* tsCoda_;
  QTreeWidget* lvCoda_;
  QLabel* lbCodaRiepilogo_;
  QLabel* lbCodaAvviso_;
  QLabel* lbUltimaOra_;
  QLabel* lbUltimoEsito_;
  QLabel* lbUltimoErrore_;
  QPushButton* btnCodaAggiorna_;
  QPushButton* btnCodaTrasmetti_;
  QPushButton* btnVerificaConnessione_;
  gui::ConnectionTestThreads* connectionTests_;
};

}  // namespace tessar
