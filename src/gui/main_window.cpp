/*
 * Builds the main window and ties it to the session adapter. The constructor first installs this
 * window's message boxes into dm and remembers the previous ones, then creates the adapter, and
 * calls BuildUi before FormCreate because FormCreate uses the pages BuildUi makes. Button handlers
 * read the typed fields of the pages into the session's model, or into a copy of it, and call the
 * adapter. The adapter's signals feed the run log page and call UpdateControls, which takes page
 * visibility and enabling from UpdateControlsRules. One timer closes the window when the session
 * asks for it; a second polls for a termination request.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <initializer_list>

#include "core/app/tessar_startup.h"
#include "core/forms/control_state.h"
#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_gui.h"
#include "core/i18n/message_table_gui_tools.h"
#include "core/i18n/message_table_main.h"
#include "core/i18n/message_tables.h"
#include "core/operations/queue_tab_actions.h"
#include "core/util/termination.h"
#include "core/util/text.h"
#include "gui/connection_test_dialog.h"
#include "gui/conversion_tab.h"
#include "gui/credentials_prompt.h"
#include "gui/message_boxes.h"
#include "gui/program_icon.h"
#include "gui/queue_file_dialog.h"
#include "gui/queue_tab.h"
#include "gui/run_log_tab.h"
#include "gui/session_adapter.h"
#include "gui/settings_tab.h"
#include "gui/system_tab.h"
#include "gui/tab_widgets.h"
#include "gui/window_fonts.h"

namespace tessar {

namespace {
constexpr int kDesignedWidth = 709;
constexpr int kDesignedHeight = 497;
}  // namespace

using gui::Q;

MainWindow::MainWindow(TessarStartup& dm, WindowContext& context)
    : BaseWindow(context, nullptr, nullptr, false, true), dm_(dm) {
  setObjectName(QStringLiteral("fMain"));
  boxes_ = new gui::MessageBoxes(dm.Catalogue(), this);
  previousBoxes_ = &dm.Boxes();
  // The caption already set on the previous boxes is kept; only an empty one is replaced by the
  // product name.
  boxes_->SetCaption(previousBoxes_->Caption().empty() ? dm.NomeProdotto : previousBoxes_->Caption());
  dm.SetUserMessages(*boxes_);
  credentials_ = new gui::CredentialsPrompt(dm.Catalogue(), this);
  connectionTests_ = new gui::ConnectionTestThreads(this);
  // An unattended run asks nobody: a 401 or 407 ends the call with its error.
  session_ = std::make_unique<gui::SessionAdapter>(dm, dm.ModoBatch ? nullptr : credentials_);

  // A language change while the program runs ends it without the question.
  dm.Catalogue().SetMainWindow({[] { return true; },
                                [this] {
                                  SkipCloseQuestion();
                                  close();
                                }});

  // Must come before FormCreate, which calls ShowCaptions on the settings, system and conversion
  // pages created here.
  BuildUi();
  FormCreate();
}

MainWindow::~MainWindow() {
  // The run stops and is waited for while every part of the window can still
  // answer what it asks; the pages then go without reading the queue again.
  session_->Close();
  disconnect(tsc_, nullptr, this, nullptr);
  // Clears the hook whose lambda captures this, so the catalogue can no longer close a destroyed
  // window.
  dm_.Catalogue().SetMainWindow({});
  // The previous boxes are put back only if dm still holds this window's boxes; boxes set by
  // someone else meanwhile stay.
  if (&dm_.Boxes() == boxes_) dm_.SetUserMessages(*previousBoxes_);
}

RunState MainWindow::State() const {
  return session_->State();
}

bool MainWindow::RunBusy() const {
  return session_->Busy();
}

int MainWindow::ExitCode() const {
  return session_->Session().ExitCode();
}

void MainWindow::BuildUi() {
  setFont(gui::MainWindowFont());
  setWindowTitle(Q(dm_.Title));
  setWindowIcon(gui::ProgramIcon());
  resize(kDesignedWidth, kDesignedHeight);
  // The width may shrink to 600 but the height never goes below the designed one.
  setMinimumSize(600, kDesignedHeight);

  acLingua_ = new QAction(QStringLiteral("Lingua"), this);
  acLingua_->setObjectName(QStringLiteral("acLingua"));
  acUscita_ = new QAction(QStringLiteral("Uscita"), this);
  acUscita_->setObjectName(QStringLiteral("acUscita"));
  connect(acLingua_, &QAction::triggered, this, &MainWindow::acLinguaExecute);
  // Goes through close(), so FormCloseQuery decides, as it does for the close box.
  connect(acUscita_, &QAction::triggered, this, [this] { close(); });

  auto* mn = new QMenuBar(this);
  mn->setObjectName(QStringLiteral("mn"));
  QMenu* mnFile = mn->addMenu(QStringLiteral("File"));
  mnFile->setObjectName(QStringLiteral("mnFile"));
  mnFile->addAction(acLingua_);
  mnFile->addAction(acUscita_);

  MainSession& session = session_->Session();
  tsc_ = new QTabWidget(this);
  tsc_->setObjectName(QStringLiteral("tsc"));
  tsc_->setMinimumSize(500, 400);
  settings_ = new gui::SettingsTab(session.Model(), dm_.CartellaApplicazione);
  system_ = new gui::SystemTab(session.Model());
  conversion_ = new gui::ConversionTab(session.Conversion());
  runLog_ = new gui::RunLogTab;
  // A callback rather than a view: each refresh builds the view from the fields as currently
  // typed, not as last saved.
  queue_ = new gui::QueueTab([this] { return session_->Session().QueueView(TypedModel()); });
  tsc_->addTab(settings_, QStringLiteral("Parametri"));
  tsc_->addTab(system_, QStringLiteral("Sistema"));
  tsc_->addTab(conversion_, QStringLiteral("Conversione"));
  tsc_->addTab(queue_, QStringLiteral("Coda"));
  tsc_->addTab(runLog_, QStringLiteral("Elaborazione"));

  // Parented to this window, the layout becomes the window's layout and carries the menu bar above
  // the tabs.
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(4, 4, 4, 4);
  box->setMenuBar(mn);
  box->addWidget(tsc_);

  connect(settings_, &gui::SettingsTab::transmitClicked, this, &MainWindow::btnElaboraClick);
  connect(queue_, &gui::QueueTab::transmitClicked, this, &MainWindow::btnElaboraClick);
  connect(queue_, &gui::QueueTab::holdClicked, this,
          [this](const QString& name) { QueueActionClick(QueueTabAction::Hold, name.toStdString()); });
  connect(queue_, &gui::QueueTab::releaseClicked, this,
          [this](const QString& name) { QueueActionClick(QueueTabAction::Release, name.toStdString()); });
  connect(queue_, &gui::QueueTab::resendClicked, this,
          [this](const QString& name) { QueueActionClick(QueueTabAction::Resend, name.toStdString()); });
  connect(queue_, &gui::QueueTab::showClicked, this,
          [this](const QString& name) { btnCodaMostraClick(name.toStdString()); });
  connect(system_, &gui::SystemTab::connectionTestClicked, this, &MainWindow::btnVerificaConnessioneClick);
  connect(conversion_, &gui::ConversionTab::testClicked, this, &MainWindow::btnConvTestClick);
  connect(conversion_, &gui::ConversionTab::saveClicked, this,
          [this] { session_->Session().SaveConversion(); });
  connect(runLog_, &gui::RunLogTab::okClicked, this, &MainWindow::btnOKClick);
  connect(runLog_, &gui::RunLogTab::stopClicked, this, &MainWindow::btnInterrompiClick);
  // Read again each time it is shown: the queue changes under a scheduled run too.
  connect(tsc_, &QTabWidget::currentChanged, this, [this](int index) {
    if (tsc_->widget(index) == queue_) queue_->Refresh();
  });

  connect(session_.get(), &gui::SessionAdapter::linesAdded, runLog_, &gui::RunLogTab::AppendLines);
  connect(session_.get(), &gui::SessionAdapter::logCleared, runLog_, &gui::RunLogTab::Clear);
  connect(session_.get(), &gui::SessionAdapter::progressChanged, runLog_, &gui::RunLogTab::ShowProgress);
  connect(session_.get(), &gui::SessionAdapter::runEnded, this, &MainWindow::RunEnded);
  connect(session_.get(), &gui::SessionAdapter::stateChanged, this, &MainWindow::UpdateControls);
  connect(session_.get(), &gui::SessionAdapter::exitTimerRequested, this, [this] {
    // The interval is asked of the session each time the request arrives; timerUscitaTimer stops
    // the timer and closes the window.
    timerUscita_->setInterval(static_cast<int>(session_->Session().ExitTimerInterval().count()));
    timerUscita_->start();
  });

  // Created after the connect above, which is fine because that lambda reads timerUscita_ only
  // when the signal fires.
  timerUscita_ = new QTimer(this);
  timerUscita_->setObjectName(QStringLiteral("timerUscita"));
  connect(timerUscita_, &QTimer::timeout, this, &MainWindow::timerUscitaTimer);
  timerTerminazione_ = new QTimer(this);
  // Polled every 100 ms for the whole life of the window, from BuildUi on.
  timerTerminazione_->setInterval(100);
  connect(timerTerminazione_, &QTimer::timeout, this, [this] {
    // A request to end the program: the delivery stops between two files,
    // then the window closes without a question.
    if (!TerminationRequested() || RunBusy()) return;
    timerTerminazione_->stop();
    SkipCloseQuestion();
    close();
  });
  timerTerminazione_->start();
}

void MainWindow::FormCreate() {
  BaseWindow::FormCreate();
  // Before ShowCaptions, which shows the captions the session has put into the model.
  session_->Session().PrepareTexts();
  // Looked up once so that capture mode records them before any run needs them.
  LookUpTable(dm_.Catalogue(), gui_messages::kTable);
  LookUpTable(dm_.Catalogue(), gui_tools_messages::kTable);
  LookUpTable(dm_.Catalogue(), azioni_coda::kTable);
  // The label captions as the catalogue gave them to the model.
  settings_->ShowCaptions();
  system_->ShowCaptions();
  conversion_->ShowCaptions();
}

void MainWindow::FormActivate() {
  setWindowTitle(Q(dm_.Title));
  // Order matters: the configuration is loaded and shown before the unattended run starts, because
  // btnElaboraClick takes the values from the pages.
  ApplyLayout();
  settings_->ShowEnvironment(dm_.Ambiente);
  session_->LoadConfiguration();
  ModelToControls();
  UpdateControls();
  if (session_->Session().Unattended()) btnElaboraClick();
}

bool MainWindow::FormCloseQuery() {
  // With no run and nothing busy this is the ordinary close, left to the base window.
  if (State() != RunState::Running && !RunBusy()) return BaseWindow::FormCloseQuery();
  // An unattended run is ended by a termination request, not by a close; a
  // run whose start is still asking something (a box) has nothing to stop
  // yet; a second close while the first waits for the run is the same close.
  if (session_->Session().Unattended() || !RunBusy() || closingAfterStop_) return false;
  // The question names the product, filled into the message's placeholder.
  const std::string question =
      text::Formatta(Messaggio(dm_.Catalogue(), fm_main::kStopRunAndExitQuestion), {dm_.NomeProdotto});
  // Cancel by default: a key pressed by mistake keeps the run going.
  if (!dm_.Conferma(question, false)) return false;
  // Set for the length of the wait: a close arriving meanwhile returns false above instead of
  // asking again.
  closingAfterStop_ = true;
  session_->StopRun();
  // Accepting only after the wait means the window never closes under a running delivery.
  session_->WaitForRun();
  closingAfterStop_ = false;
  return true;
}

void MainWindow::UpdateControls() {
  const RunState state = session_->State();
  // The core decides, from the run state and the unattended flag, what is enabled and which pages
  // are visible.
  const ControlState cs = UpdateControlsRules(state, session_->Session().Unattended());
  acLingua_->setEnabled(cs.acLinguaEnabled);
  acUscita_->setEnabled(cs.acUscitaEnabled);
  // The page the rules name is shown and selected first; the lines below then set each page's
  // visibility from the same rules.
  QWidget* active = cs.activeTab == ControlState::Tab::Parametri ? static_cast<QWidget*>(settings_) : runLog_;
  tsc_->setTabVisible(tsc_->indexOf(active), true);
  tsc_->setCurrentWidget(active);
  for (QWidget* page : std::initializer_list<QWidget*>{settings_, system_, conversion_})
    tsc_->setTabVisible(tsc_->indexOf(page), cs.settingsTabsVisible);
  tsc_->setTabVisible(tsc_->indexOf(runLog_), cs.logTabVisible);
  settings_->Apply(cs);
  tsc_->setTabVisible(tsc_->indexOf(queue_), cs.queueTabVisible);
  queue_->Apply(cs);
  runLog_->Apply(cs, state);
  // Focus follows the active page: the transmit button on the settings, the OK button on the run
  // log.
  if (active == settings_)
    settings_->FocusTransmit();
  else
    runLog_->FocusOk();
}

void MainWindow::ModelToControls() {
  settings_->ShowModel();
  system_->ShowModel();
  conversion_->ShowModel();
}

MainFormModel MainWindow::TypedModel() const {
  // A copy: the pages write their typed fields into it, and the session's own model stays
  // unchanged. The conversion page is not read.
  MainFormModel typed = session_->Session().Model();
  settings_->Take(typed);
  system_->Take(typed);
  return typed;
}

void MainWindow::RunEnded() {
  // The log shows every line again, the pages show the model the run left, and the queue tab is
  // read again because the run moves files.
  runLog_->ShowAllLines();
  // Back to the settings with the values the run used.
  ModelToControls();
  queue_->Refresh();
}

void MainWindow::btnElaboraClick() {
  // A second click while a run is busy is ignored, so two runs never start together.
  if (RunBusy()) return;
  MainFormModel& model = session_->Session().Model();
  // Unlike TypedModel, this writes into the session's model itself, so the run uses these values
  // and keeps them.
  settings_->Take(model);
  system_->Take(model);
  conversion_->Take();
  credentials_->BeginRun(model.edUsername.text);
  // A pending close from an earlier run is cancelled, so it cannot end the new run.
  timerUscita_->stop();
  session_->StartRun();
}

void MainWindow::btnOKClick() {
  session_->ReturnToSettings();
}

void MainWindow::btnInterrompiClick() {
  session_->StopRun();
}

void MainWindow::acLinguaExecute() {
  // Refused while other windows are open; with no dialog factory in the context, nothing happens.
  if (!CheckNoOtherWindows()) return;
  if (Context().createLanguageDialog) Context().createLanguageDialog(*this, acLingua_);
}

void MainWindow::timerUscitaTimer() {
  // Stopped first, so one request closes the window once.
  timerUscita_->stop();
  close();
}

void MainWindow::btnConvTestClick() {
  const std::string result =
      session_->Session().TestConversion(settings_->SourceField(), settings_->SourceCaption());
  // An empty result opens nothing, and so does a context without openFile.
  if (!result.empty() && Context().openFile) Context().openFile(result);
}

void MainWindow::btnVerificaConnessioneClick() {
  // The fields as typed: the operator checks before saving anything.
  gui::ConnectionTestDialog dialog(dm_.Catalogue(), session_->Session().ConnectionTestSettings(TypedModel()),
                                   *connectionTests_, this);
  dialog.exec();
}

void MainWindow::QueueActionClick(QueueTabAction action, const std::string& name) {
  // Files move only between runs: this window holds the single-instance
  // lock, so no other run can start meanwhile.
  if (RunBusy() || State() != RunState::Idle || name.empty()) return;
  if (!boxes_->Conferma(QueueTabConfirmation(action, name, dm_.Catalogue()), false)) return;
  const QueueTabActionOutcome outcome =
      RunQueueTabAction(QueueFoldersOfWindow(session_->Session(), TypedModel()), action, name,
                        dm_.NomeProdotto, dm_.Catalogue());
  // Read again whatever the outcome, so the list behind any warning box is already current.
  queue_->Refresh();
  // Up to two warnings: the action's own failure, then a problem writing its log.
  if (!outcome.result.done) boxes_->MessaggioAvviso(outcome.result.message);
  if (!outcome.logProblem.empty()) boxes_->MessaggioAvviso(outcome.logProblem);
}

void MainWindow::btnCodaMostraClick(const std::string& name) {
  if (name.empty()) return;
  const ShownFile shown =
      ShowQueueFile(QueueFoldersOfWindow(session_->Session(), TypedModel()), name, dm_.Catalogue());
  // A file that is not found leads to a new read of the list and to the reason, not to an empty
  // view.
  if (!shown.found) {
    queue_->Refresh();
    boxes_->MessaggioAvviso(shown.reason);
    return;
  }
  gui::QueueFileDialog dialog(dm_.Catalogue(), name, shown.path, shown.text, this);
  dialog.exec();
}

}  // namespace tessar
