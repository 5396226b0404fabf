#pragma once
#include <memory>
#include <string>

#include "core/forms/queue_tab_view.h"
#include "core/queue/run_settings.h"
#include "gui/base_window.h"
#include "gui/window_context.h"

class QAction;
class QTabWidget;
class QTimer;

namespace tessar {

class MainFormModel;
class TessarStartup;
class UserMessages;

namespace gui {
class ConnectionTestThreads;
class ConversionTab;
class CredentialsPrompt;
class MessageBoxes;
class QueueTab;
class RunLogTab;
class SessionAdapter;
class SettingsTab;
class SystemTab;
}  // namespace gui

// The program's main window: the settings on three tabs, "TRASMISSIONE",
// the queue on its own tab and the run's log on the last; in unattended mode
// one run by itself, then the window closes and leaves the outcome as exit
// code. It assembles the tabs and binds them to the session adapter; what
// the run and the tabs decide stays in the core's models.
class MainWindow : public BaseWindow {
  Q_OBJECT
 public:
  // Sets the window front's message boxes into dm for the window's lifetime.
  MainWindow(TessarStartup& dm, WindowContext& context);
  ~MainWindow() override;

  std::string FormClassName() const override { return "TfMain"; }

  // The process exit code once the window is closed: the outcome of the run
  // when unattended, else 0.
  int ExitCode() const;
  RunState State() const;
  bool RunBusy() const;

 protected:
  void FormCreate() override;
  void FormActivate() override;
  bool FormCloseQuery() override;

 private:
  void BuildUi();
  void UpdateControls();
  void ModelToControls();
  // The fields of the parameters and system tabs as typed, not yet taken.
  MainFormModel TypedModel() const;
  void RunEnded();

  void btnElaboraClick();
  void btnOKClick();
  void btnInterrompiClick();
  void acLinguaExecute();
  void timerUscitaTimer();
  void btnConvTestClick();
  void btnVerificaConnessioneClick();
  // The "Coda" tab: hold, release or resend name once confirmed, then the
  // tab read again; "Mostra" opens the file's view.
  void QueueActionClick(QueueTabAction action, const std::string& name);
  void btnCodaMostraClick(const std::string& name);

  TessarStartup& dm_;
  gui::MessageBoxes* boxes_;
  UserMessages* previousBoxes_;
  gui::CredentialsPrompt* credentials_;
  gui::ConnectionTestThreads* connectionTests_;
  std::unique_ptr<gui::SessionAdapter> session_;

  QAction* acLingua_;
  QAction* acUscita_;
  QTabWidget* tsc_;
  gui::SettingsTab* settings_;
  gui::SystemTab* system_;
  gui::ConversionTab* conversion_;
  gui::QueueTab* queue_;
  gui::RunLogTab* runLog_;
  QTimer* timerUscita_;
  QTimer* timerTerminazione_;
  // A close that stopped the run is waiting for it to end.
  bool closingAfterStop_ = false;
};

}  // namespace tessar
