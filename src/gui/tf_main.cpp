/*
 * Builds and drives the main window: five tabs bound to a MainSession's form and conversion
 * models, a transmission run on a RunWorker thread, and the operator's queue view and connection
 * test. ModelToControls and ConversionToControls carry values into the widgets; ControlsToModel,
 * ConversionFromControls or the copy TypedModel carry them back. During a run, log lines and
 * progress reports come from the worker thread; each kind is stored under its own mutex and shown
 * by one queued call on the window's thread. FinishRunWhenShown shows a run's end only after its
 * last log line, and until then RunBusy keeps the window open and a new run out.
 */
#include "gui/tf_main.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app/dm_main.h"
#include "core/conversion/conversion_tab.h"
#include "core/forms/control_state.h"
#include "core/forms/main_session.h"
#include "core/forms/queue_tab_view.h"
#include "core/i18n/message_table_gui.h"
#include "core/i18n/message_table_gui_tools.h"
#include "core/i18n/message_tables.h"
#include "core/run/queue_overview.h"
#include "core/run/run_progress.h"
#include "core/util/error.h"
#include "core/util/helpers.h"
#include "core/util/termination.h"
#include "core/util/text.h"
#include "gui/connection_test_dialog.h"
#include "gui/credentials_prompt.h"
#include "gui/message_boxes.h"
#include "gui/program_icon.h"
#include "gui/run_worker.h"
#include "gui/widget_component.h"
#include "gui/window_fonts.h"

namespace tessar {

namespace {

// The window's starting size; its minimum height equals this height.
constexpr int kDesignedWidth = 709;
constexpr int kDesignedHeight = 497;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Matched by field name in LabelledEdit; a field with no entry gets no hint and normal echo.
struct EditLook {
  const char* name;
  const char* hint;
  bool password;
};

// Hints and echo of the labelled edits; captions, lengths and built-in
// texts come from the model.
constexpr EditLook kEditLooks[] = {
    {"edURL", "[http://]host[:port]/webapp[/][servlet[/]]]", false},
    {"edPassword", nullptr, true},
    {"edAmbiente", "codice ambiente Corvalistra", false},
    {"edProcedura", "codice della procedura (webapp) a cui si vuole inviare il file", false},
    {"edTracciato", "codice tracciato nella tabella specifica della procedura selezionata", false},
    {"edImpianto", "codice impianto da assumere per default se non estratto dal tracciato delle transazioni",
     false},
    {"edPostazione", "descrizione della postazione di scarico (es: nome del cliente o della filiale)", false},
    {"edNomeFile", "nome del file da trasmettere", false},
    {"edPathSalva", "percorso in cui sarà salvato il file trasmesso", false},
    {"edProxyPassword", nullptr, true},
};

struct ConversionEditDef {
  const char* name;
  std::string ConversionFields::*field;
  int maxLength;
  const char* hint;
};

// The table's order is also the tab order set in BuildConversione. A maxLength of 0 lifts the
// typing limit and gives the wider 90-pixel edit.
constexpr ConversionEditDef kConversionEdits[] = {
    {"edConvBadgePos", &ConversionFields::edConvBadgePos, 3, nullptr},
    {"edConvBadgeLun", &ConversionFields::edConvBadgeLun, 2, "max 15"},
    {"edConvAnnoPos", &ConversionFields::edConvAnnoPos, 3, nullptr},
    {"edConvMesePos", &ConversionFields::edConvMesePos, 3, nullptr},
    {"edConvGiorPos", &ConversionFields::edConvGiorPos, 3, nullptr},
    {"edConvOrePos", &ConversionFields::edConvOrePos, 3, nullptr},
    {"edConvMinPos", &ConversionFields::edConvMinPos, 3, nullptr},
    {"edConvSensoPos", &ConversionFields::edConvSensoPos, 3, nullptr},
    {"edConvSensoE", &ConversionFields::edConvSensoE, 1, nullptr},
    {"edConvSensoU", &ConversionFields::edConvSensoU, 1, nullptr},
    {"edConvMensaPos", &ConversionFields::edConvMensaPos, 3, nullptr},
    {"edConvMensaSeq", &ConversionFields::edConvMensaSeq, 0, nullptr},
    {"edConvCausPos", &ConversionFields::edConvCausPos, 3, nullptr},
    {"edConvCausLun", &ConversionFields::edConvCausLun, 2, "max 2"},
    {"edConvTermPos", &ConversionFields::edConvTermPos, 3, nullptr},
    {"edConvTermLun", &ConversionFields::edConvTermLun, 2, "max 5"},
};

// QLineEdit's own default maximum length.
constexpr int kNoTypingLimit = 32767;
constexpr const char* kTypingLimit = "typingLimit";

// QLineEdit's maximum length cuts every text, the program's own included.
// Here it holds typing only: typing may shorten a longer text the program
// put in, but never make a text longer than the limit or than it was.
void LimitTyping(QLineEdit* edit, int limit) {
  // 0 or less means no limit, that is QLineEdit's default of 32767.
  if (limit <= 0) limit = kNoTypingLimit;
  edit->setProperty(kTypingLimit, limit);
  edit->setMaxLength(limit);
  // After each keystroke the cap becomes the larger of the limit and the text's length: with limit
  // 3 and a loaded 5-character text, deleting a character caps it at 4, and typing can never pass
  // 4 again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, limit](const QString& text) {
    edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
  });
}

// A text from the program (a loaded setting, a chosen file), shown whole.
void SetWholeText(QLineEdit* edit, const QString& text) {
  const int limit = edit->property(kTypingLimit).toInt();
  // Raised before setText so the text is not cut; an edit never passed through LimitTyping reads 0
  // and counts as unlimited.
  edit->setMaxLength(std::max(limit > 0 ? limit : kNoTypingLimit, static_cast<int>(text.size())));
  edit->setText(text);
}

QFont Bold(QFont f) {
  f.setBold(true);
  return f;
}

}  // namespace

// A local path becomes a file URL for the desktop's default handler; a failure to open is not
// reported.
void OpenWithDesktop(const std::string& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}

TfMain::TfMain(TdmMain& dm) : Tf_padre_(nullptr, nullptr, false, true), dm_(dm) {
  setObjectName(QStringLiteral("fMain"));
  // The window's own message boxes replace the data module's for its lifetime; the previous ones
  // are kept so the destructor can restore them.
  boxes_ = new gui::MessageBoxes(dm.Catalogue(), this);
  previousBoxes_ = &dm.Boxes();
  // The caption carries over from the previous boxes, or falls back to the product name when they
  // had none.
  boxes_->SetCaption(previousBoxes_->Caption().empty() ? dm.NomeProdotto : previousBoxes_->Caption());
  dm.SetUserMessages(*boxes_);
  credentials_ = new gui::CredentialsPrompt(dm.Catalogue(), this);
  // An unattended run asks nobody: a 401 or 407 ends the call with its error.
  session_ = std::make_unique<MainSession>(dm, dm.ModoBatch ? nullptr : credentials_);
  // Parented to the window, so Qt deletes them with it; the worker's finished signal leads to
  // RunEnded.
  worker_ = new gui::RunWorker(this);
  connectionTests_ = new gui::ConnectionTestThreads(this);
  connect(worker_, &gui::RunWorker::finished, this, &TfMain::RunEnded);

  // The run adds lines on its own thread: they are gathered and shown by
  // the window's thread in batches, so that a long run cannot flood it.
  logObserver_ = session_->Log().AddObserver({[this](std::size_t, const std::string& line) {
                                                // Called on the run's thread: the line is queued
                                                // under pendingMutex_, and flushPosted_ keeps a
                                                // single FlushLog queued, so ten thousand lines cost
                                                // one post, not ten thousand.
                                                std::lock_guard lock(pendingMutex_);
                                                pending_.push_back({false, line});
                                                if (!flushPosted_) {
                                                  flushPosted_ = true;
                                                  QMetaObject::invokeMethod(
                                                      this, [this] { FlushLog(); }, Qt::QueuedConnection);
                                                }
                                              },
                                              [this] {
                                                std::lock_guard lock(pendingMutex_);
                                                // Lines still pending would be wiped anyway: only
                                                // the marker remains, and FlushLog turns it into an
                                                // empty view.
                                                pending_.clear();
                                                pending_.push_back({true, {}});
                                                if (!flushPosted_) {
                                                  flushPosted_ = true;
                                                  QMetaObject::invokeMethod(
                                                      this, [this] { FlushLog(); }, Qt::QueuedConnection);
                                                }
                                              }});

  // A language change while the program runs ends it without the question.
  dm.Catalogue().SetMainWindow({[] { return true; },
                                [this] {
                                  SkipCloseQuestion();
                                  close();
                                }});

  // BuildUi comes first: FormCreate writes captions into the labels it creates.
  BuildUi();
  FormCreate();
}

TfMain::~TfMain() {
  // The worker is stopped and waited for before the observer goes, so no line arrives for a window
  // that is being destroyed.
  stop_.RequestStop();
  worker_->Wait();
  session_->Log().RemoveObserver(logObserver_);
  dm_.Catalogue().SetMainWindow({});
  // Restored only if the data module still points at this window's boxes.
  if (&dm_.Boxes() == boxes_) dm_.SetUserMessages(*previousBoxes_);
}

bool TfMain::RunBusy() const {
  // endPending_ covers the gap after the worker has finished while its last lines are still on
  // their way to the view.
  return worker_->Busy() || endPending_;
}

// The object name is the key under which the language file translates the caption.
QLabel* TfMain::Label(const char* name, const char* caption, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Records the edit and its label under the field's name in edits_ and editLabels_, which every
// later lookup by name depends on; *label is always set.
QLineEdit* TfMain::LabelledEdit(LabelledField& field, QWidget* parent, QLabel** label) {
  auto* edit = new QLineEdit(Q(field.builtInText), parent);
  edit->setObjectName(Q(field.name));
  LimitTyping(edit, field.maxLength);
  // Each name appears once in kEditLooks, so at most one entry applies.
  for (const auto& look : kEditLooks) {
    if (field.name != look.name) continue;
    if (look.hint) edit->setToolTip(QString::fromUtf8(look.hint));
    if (look.password) edit->setEchoMode(QLineEdit::Password);
  }
  auto* l = new QLabel(Q(field.labelCaption), parent);
  l->setObjectName(QStringLiteral("SubLabel"));
  l->setBuddy(edit);
  gui::WidgetComponent::SetEditLabel(edit, l);
  edits_[field.name] = edit;
  editLabels_[field.name] = l;
  *label = l;
  return edit;
}

// Starts empty: ConversionToControls fills it from the conversion model.
QLineEdit* TfMain::ConversionEdit(const char* name, int maxLength, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  LimitTyping(edit, maxLength);
  convEdits_[name] = edit;
  return edit;
}

// Order matters: tsc_ must exist before BuildCoda connects to its currentChanged, and the tabs are
// added in display order, with Coda before Elaborazione.
void TfMain::BuildUi() {
  setFont(gui::MainWindowFont());
  setWindowTitle(Q(dm_.Title));
  setWindowIcon(gui::ProgramIcon());
  resize(kDesignedWidth, kDesignedHeight);
  setMinimumSize(600, kDesignedHeight);

  acLingua_ = new QAction(QStringLiteral("Lingua"), this);
  acLingua_->setObjectName(QStringLiteral("acLingua"));
  acUscita_ = new QAction(QStringLiteral("Uscita"), this);
  acUscita_->setObjectName(QStringLiteral("acUscita"));
  connect(acLingua_, &QAction::triggered, this, &TfMain::acLinguaExecute);
  connect(acUscita_, &QAction::triggered, this, &TfMain::acUscitaExecute);

  mn_ = new QMenuBar(this);
  mn_->setObjectName(QStringLiteral("mn"));
  mnFile_ = mn_->addMenu(QStringLiteral("File"));
  mnFile_->setObjectName(QStringLiteral("mnFile"));
  mnFile_->addAction(acLingua_);
  mnFile_->addAction(acUscita_);

  tsc_ = new QTabWidget(this);
  tsc_->setObjectName(QStringLiteral("tsc"));
  tsc_->setMinimumSize(500, 400);
  tsParametri_ = BuildParametri();
  tsSistema_ = BuildSistema();
  tsConversione_ = BuildConversione();
  tsElaborazione_ = BuildElaborazione();
  tsCoda_ = BuildCoda();
  tsc_->addTab(tsParametri_, QStringLiteral("Parametri"));
  tsc_->addTab(tsSistema_, QStringLiteral("Sistema"));
  tsc_->addTab(tsConversione_, QStringLiteral("Conversione"));
  tsc_->addTab(tsCoda_, QStringLiteral("Coda"));
  tsc_->addTab(tsElaborazione_, QStringLiteral("Elaborazione"));

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(4, 4, 4, 4);
  box->setMenuBar(mn_);
  box->addWidget(tsc_);

  timerUscita_ = new QTimer(this);
  timerUscita_->setObjectName(QStringLiteral("timerUscita"));
  connect(timerUscita_, &QTimer::timeout, this, &TfMain::timerUscitaTimer);
  timerTerminazione_ = new QTimer(this);
  // Polls every 100 ms for the life of the window, until a termination request finds no run busy.
  timerTerminazione_->setInterval(100);
  connect(timerTerminazione_, &QTimer::timeout, this, [this] {
    // A request to end the program: the delivery stops between two files,
    // then the window closes without a question.
    if (!TerminationRequested() || RunBusy()) return;
    // Stopped first, so the close is attempted only once.
    timerTerminazione_->stop();
    SkipCloseQuestion();
    close();
  });
  timerTerminazione_->start();
}

QWidget* TfMain::BuildParametri() {
  // The page has no parent until addTab adopts it.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts_parametri"));
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  // session_ exists already: the constructor made it before BuildUi.
  MainFormModel& m = session_->Model();
  int row = 0;
  QWidget* previous = nullptr;
  for (LabelledField* f : {&m.edURL, &m.edUsername, &m.edPassword, &m.edAmbiente, &m.edProcedura,
                           &m.edTracciato, &m.edImpianto, &m.edPostazione, &m.edNomeFile, &m.edPathSalva}) {
    QLabel* label = nullptr;
    QLineEdit* edit = LabelledEdit(*f, page, &label);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    if (previous) setTabOrder(previous, edit);
    previous = edit;
    // Each browse button sits in column 2 and follows its field in the tab chain.
    if (f == &m.edNomeFile || f == &m.edPathSalva) {
      auto* b = new QPushButton(QStringLiteral("..."), page);
      b->setObjectName(f == &m.edNomeFile ? QStringLiteral("btnSfoglia1") : QStringLiteral("btnSfoglia2"));
      b->setFixedWidth(32);
      grid->addWidget(b, row, 2);
      setTabOrder(previous, b);
      previous = b;
      (f == &m.edNomeFile ? btnSfoglia1_ : btnSfoglia2_) = b;
    }
    ++row;
  }
  // Both pointers are set, since both fields are in the list above.
  connect(btnSfoglia1_, &QPushButton::clicked, this, &TfMain::btnSfoglia1Click);
  connect(btnSfoglia2_, &QPushButton::clicked, this, &TfMain::btnSfoglia2Click);

  auto* pnBtn1 = new QWidget(page);
  pnBtn1->setObjectName(QStringLiteral("pnBtn1"));
  auto* buttons = new QHBoxLayout(pnBtn1);
  buttons->setContentsMargins(0, 6, 0, 0);
  btnElabora_ = new QPushButton(QStringLiteral("TRASMISSIONE"), pnBtn1);
  btnElabora_->setObjectName(QStringLiteral("btnElabora"));
  btnElabora_->setFont(Bold(btnElabora_->font()));
  btnElabora_->setMinimumSize(160, 34);
  // Empty until FormActivate writes the environment into it.
  lbAmbiente_ = Label("lbAmbiente", "", pnBtn1);
  lbAmbiente_->setFont(Bold(lbAmbiente_->font()));
  lbAmbiente_->setFrameShape(QFrame::Box);
  buttons->addWidget(btnElabora_);
  buttons->addWidget(lbAmbiente_);
  buttons->addStretch();
  // TRASMISSIONE closes the chain after the second browse button.
  setTabOrder(previous, btnElabora_);
  connect(btnElabora_, &QPushButton::clicked, this, &TfMain::btnElaboraClick);

  auto* v = new QVBoxLayout(page);
  v->addLayout(grid);
  v->addStretch();
  v->addWidget(pnBtn1);
  return page;
}

QWidget* TfMain::BuildSistema() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts_sistema"));
  MainFormModel& m = session_->Model();

  auto* gbProxy = new QGroupBox(QStringLiteral(" server proxy "), page);
  gbProxy->setObjectName(QStringLiteral("gbProxy"));
  cbProxyEnabled_ = new QCheckBox(QStringLiteral("Connessione tramite server proxy"), gbProxy);
  cbProxyEnabled_->setObjectName(QStringLiteral("cbProxyEnabled"));
  auto* proxyGrid = new QGridLayout(gbProxy);
  proxyGrid->addWidget(cbProxyEnabled_, 0, 0, 1, 2);
  proxyGrid->setColumnStretch(1, 1);
  // The chain starts at the proxy check box, so the box precedes the four edits.
  QWidget* previous = cbProxyEnabled_;
  int row = 1;
  for (LabelledField* f : {&m.edProxyAddress, &m.edProxyPort, &m.edProxyUsername, &m.edProxyPassword}) {
    QLabel* label = nullptr;
    QLineEdit* edit = LabelledEdit(*f, gbProxy, &label);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    proxyGrid->addWidget(label, row, 0);
    proxyGrid->addWidget(edit, row, 1);
    setTabOrder(previous, edit);
    previous = edit;
    ++row;
  }

  auto* gbHttps = new QGroupBox(QStringLiteral(" HTTPS "), page);
  gbHttps->setObjectName(QStringLiteral("gbHttps"));
  cbBypassCertCheck_ =
      new QCheckBox(QStringLiteral("Ignora gli errori di validazione dei certificati"), gbHttps);
  cbBypassCertCheck_->setObjectName(QStringLiteral("cbBypassCertCheck"));
  auto* httpsBox = new QVBoxLayout(gbHttps);
  httpsBox->addWidget(cbBypassCertCheck_);
  setTabOrder(previous, cbBypassCertCheck_);

  QLabel* segLabel = nullptr;
  // Made through LabelledEdit as well, so the model round trips cover it.
  QLineEdit* seg = LabelledEdit(m.edMaxSegmentSize, page, &segLabel);
  seg->setMaximumWidth(120);
  setTabOrder(cbBypassCertCheck_, seg);
  auto* segRow = new QHBoxLayout;
  segRow->addWidget(segLabel);
  segRow->addWidget(seg);
  segRow->addStretch();

  auto* v = new QVBoxLayout(page);
  v->addWidget(gbProxy);
  v->addWidget(gbHttps);
  v->addLayout(segRow);
  v->addStretch();
  // The connection test row sits below the stretch, at the page's bottom.
  v->addLayout(BuildConnectionTestRow(page));
  return page;
}

QWidget* TfMain::BuildConversione() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts_conversione"));
  cbConv_ = new QCheckBox(QStringLiteral("Conversione file transazioni prima della trasmissione"), page);
  cbConv_->setObjectName(QStringLiteral("cbConv"));
  // conversionUpdating_ stops the signals that ConversionToControls itself raises from writing
  // back into the model while it refreshes.
  connect(cbConv_, &QCheckBox::toggled, this, [this](bool on) {
    if (conversionUpdating_) return;
    // The model is written first, then asked to recompute its state, which edConv_Change shows
    // again.
    session_->Conversion().fields.cbConv = on;
    edConv_Change();
  });

  for (const auto& def : kConversionEdits) {
    QLineEdit* e = ConversionEdit(def.name, def.maxLength, page);
    if (def.hint) e->setToolTip(QString::fromUtf8(def.hint));
    // 48 pixels for the limited fields, 90 for the one without a limit.
    e->setMaximumWidth(def.maxLength == 0 ? 90 : 48);
    // def is captured by value, so each edit's lambda keeps its own field pointer and name.
    connect(e, &QLineEdit::textChanged, this, [this, def](const QString& text) {
      if (conversionUpdating_) return;
      session_->Conversion().fields.*(def.field) = text.toStdString();
      const std::string_view name = def.name;
      // The cause and terminal positions have their own handlers; every other field goes to the
      // common one.
      if (name == "edConvCausPos")
        edConvCausPosChange();
      else if (name == "edConvTermPos")
        edConvTermPosChange();
      else
        edConv_Change();
    });
  }

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->addWidget(Label("lbConvPosition", "Posizione", page), 0, 1);
  grid->addWidget(Label("lbConvLength", "Lunghezza", page), 0, 2);
  grid->addWidget(Label("lbConvPosition2", "Posizione", page), 0, 7);
  // Grid columns: 0 caption, 1 position, 2 length, 3–4 the direction and canteen codes, 5 a
  // 24-pixel gap, 6–7 the date and time positions, 8 the stretch.
  auto left = [&](int row, const char* labelName, const char* caption, const char* pos, const char* len) {
    grid->addWidget(Label(labelName, caption, page), row, 0);
    // convEdits_ holds every name by now: the edits were made in the loop above.
    grid->addWidget(convEdits_[pos], row, 1);
    if (len) grid->addWidget(convEdits_[len], row, 2);
  };
  auto extra = [&](int row, const char* labelName, const char* caption, const char* edit) {
    QLabel* l = Label(labelName, caption, page);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setBuddy(convEdits_[edit]);
    grid->addWidget(l, row, 3);
    grid->addWidget(convEdits_[edit], row, 4);
  };
  auto right = [&](int row, const char* labelName, const char* caption, const char* pos) {
    QLabel* l = Label(labelName, caption, page);
    l->setBuddy(convEdits_[pos]);
    grid->addWidget(l, row, 6);
    grid->addWidget(convEdits_[pos], row, 7);
  };
  left(1, "lbConvBadge", "Badge", "edConvBadgePos", "edConvBadgeLun");
  left(2, "lbConvDirection", "Verso", "edConvSensoPos", nullptr);
  extra(2, "lbConvEntry", "ENTRATA", "edConvSensoE");
  extra(3, "lbConvExit", "USCITA", "edConvSensoU");
  left(4, "lbConvCanteen", "Mensa", "edConvMensaPos", nullptr);
  extra(4, "lbConvCanteenSequence", "MENSA", "edConvMensaSeq");
  left(5, "lbConvReason", "Causale", "edConvCausPos", "edConvCausLun");
  left(6, "lbConvTerminal", "Terminale", "edConvTermPos", "edConvTermLun");
  right(1, "lbConvYear", "Anno", "edConvAnnoPos");
  right(2, "lbConvMonth", "Mese", "edConvMesePos");
  right(3, "lbConvDay", "Giorno", "edConvGiorPos");
  right(4, "lbConvHour", "Ore", "edConvOrePos");
  right(5, "lbConvMinute", "Minuti", "edConvMinPos");
  grid->setColumnMinimumWidth(5, 24);
  grid->setColumnStretch(8, 1);

  btnConvTest_ = new QPushButton(QStringLiteral("Test conversione"), page);
  btnConvTest_->setObjectName(QStringLiteral("btnConvTest"));
  btnConvTest_->setToolTip(QStringLiteral("Esegue un test non distruttivo sul file origine"));
  btnConvSave_ = new QPushButton(QStringLiteral("Salva configurazione"), page);
  btnConvSave_->setObjectName(QStringLiteral("btnConvSave"));
  btnConvSave_->setToolTip(
      QStringLiteral("Salva la configurazione limitatamente ai parametri  di conversione"));
  connect(btnConvTest_, &QPushButton::clicked, this, &TfMain::btnConvTestClick);
  connect(btnConvSave_, &QPushButton::clicked, this, &TfMain::btnConvSaveClick);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnConvTest_);
  buttons->addWidget(btnConvSave_);
  buttons->addStretch();

  // A fixed-pitch font, so the header, the record before and the record after line up character by
  // character.
  const QFont fixed = gui::FixedPitchFont(10, true);
  auto preview = [&](const char* name, const char* style) {
    // InitialPreviewText shows until ConversionToControls writes the model's preview texts.
    auto* l = new QLabel(QString::fromLatin1(InitialPreviewText.data(), InitialPreviewText.size()), page);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(fixed);
    l->setStyleSheet(QString::fromLatin1(style));
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  lbConvTestHeader_ = preview("lbConvTestHeader", "color: navy; text-decoration: underline;");
  lbConvTestPre_ = preview("lbConvTestPre", "color: red; background: white;");
  lbConvTestPost_ = preview("lbConvTestPost", "color: green; background: white;");

  // Tab order: the tick, the fields as the record reads, the buttons.
  QWidget* previous = cbConv_;
  for (const auto& def : kConversionEdits) {
    setTabOrder(previous, convEdits_[def.name]);
    previous = convEdits_[def.name];
  }
  setTabOrder(previous, btnConvTest_);
  setTabOrder(btnConvTest_, btnConvSave_);

  auto* v = new QVBoxLayout(page);
  v->addWidget(cbConv_);
  v->addLayout(grid);
  v->addLayout(buttons);
  v->addStretch();
  v->setSpacing(4);
  // The previews stay under the stretch, at the bottom of the page.
  v->addWidget(lbConvTestHeader_);
  v->addWidget(lbConvTestPre_);
  v->addWidget(lbConvTestPost_);
  return page;
}

QWidget* TfMain::BuildElaborazione() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts_elaborazione"));
  log_ = new QPlainTextEdit(page);
  log_->setObjectName(QStringLiteral("log"));
  // Read-only and unwrapped, so each line of the run stays on one row, with both scroll bars
  // always present.
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setFont(gui::FixedPitchFont(9, false));
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  pbProgress_ = new QProgressBar(page);
  pbProgress_->setObjectName(QStringLiteral("pbProgress"));
  // A range of 0–1 at 0 shows 0% before any run.
  pbProgress_->setRange(0, 1);
  pbProgress_->setValue(0);
  pbProgress_->setTextVisible(true);

  auto* pnBtn2 = new QWidget(page);
  pnBtn2->setObjectName(QStringLiteral("pnBtn2"));
  auto* buttons = new QHBoxLayout(pnBtn2);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnOK_ = new QPushButton(QStringLiteral("OK"), pnBtn2);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setFont(Bold(btnOK_->font()));
  btnOK_->setMinimumSize(120, 30);
  buttons->addStretch();
  buttons->addWidget(btnOK_);
  buttons->addStretch();
  connect(btnOK_, &QPushButton::clicked, this, &TfMain::btnOKClick);

  auto* v = new QVBoxLayout(page);
  v->addWidget(log_, 1);
  v->addWidget(pbProgress_);
  v->addWidget(pnBtn2);
  return page;
}

void TfMain::FormCreate() {
  // The base class's creation runs first, then the session's.
  Tf_padre_::FormCreate();
  session_->FormCreate();
  // Looked up once so that capture mode records them before any run needs them.
  LookUpTable(dm_.Catalogue(), gui_messages::kTable);
  LookUpTable(dm_.Catalogue(), gui_tools_messages::kTable);
  // The label captions as the catalogue gave them to the model.
  for (LabelledField* f : session_->Model().Campi()) editLabels_[f->name]->setText(Q(f->labelCaption));
  // Idle until a run starts.
  state_ = RunState::Idle;
}

void TfMain::FormActivate() {
  setWindowTitle(Q(dm_.Title));
  ApplyLayout();
  // Padded with three spaces on each side; the label hides for the environment "{default}".
  lbAmbiente_->setText(Q("   " + dm_.Ambiente + "   "));
  lbAmbiente_->setVisible(dm_.Ambiente != "{default}");

  session_->FormActivate();
  TransmissionRun& run = session_->Run();
  // Set before ModelToControls and any run, so a run started below already reports to this window.
  run.onStateChanged = [this](RunState s) {
    // The end of a run (on the worker) is shown by FinishRunWhenShown, once
    // its last line is; the start comes on this thread.
    if (s != RunState::Running || QThread::currentThread() != thread()) return;
    state_ = s;
    UpdateControls();
  };
  // The exit timer starts once the run's last line is on screen: until then
  // the run still counts as busy and the close it brings would be refused.
  run.onEnableExitTimer = [this] { exitTimerWanted_ = true; };
  // The session's values go into the widgets only after the session's FormActivate has set them.
  ModelToControls();
  ConversionToControls();
  UpdateControls();
  // An unattended session starts transmitting at once, as if TRASMISSIONE were clicked.
  if (session_->Unattended()) btnElaboraClick();
}

bool TfMain::FormCloseQuery() {
  // The base class is asked in every case, but a running or not yet shown run refuses the close.
  const bool answer = Tf_padre_::FormCloseQuery();
  if (state_ == RunState::Running || RunBusy()) return false;
  return answer;
}

int TfMain::ExitCode() const {
  return session_->ExitCode();
}

void TfMain::UpdateControls() {
  // UpdateControlsRules decides from the state and the unattended flag which controls are on; this
  // method only applies its answer.
  const ControlState cs = UpdateControlsRules(state_, session_->Unattended());
  acLingua_->setEnabled(cs.acLinguaEnabled);
  acUscita_->setEnabled(cs.acUscitaEnabled);
  QWidget* active = cs.activeTab == ControlState::Tab::Parametri ? tsParametri_ : tsElaborazione_;
  // The active tab is made visible before it becomes current.
  tsc_->setTabVisible(tsc_->indexOf(active), true);
  tsc_->setCurrentWidget(active);
  for (QWidget* page : {tsParametri_, tsSistema_, tsConversione_})
    tsc_->setTabVisible(tsc_->indexOf(page), cs.settingsTabsVisible);
  tsc_->setTabVisible(tsc_->indexOf(tsElaborazione_), cs.logTabVisible);
  btnElabora_->setEnabled(cs.btnElaboraEnabled);
  btnOK_->setEnabled(cs.btnOKEnabled);
  UpdateOperatorTools(cs);
  // A range of 0–0 makes the bar show activity without a percentage.
  if (state_ == RunState::Running) {
    pbProgress_->setRange(0, 0);  // busy until the first report
  } else if (state_ == RunState::Idle || pbProgress_->maximum() == 0) {
    // Idle, or a run that ended before it had anything to report.
    pbProgress_->setRange(0, 1);
    // Idle shows 0 of 1, which is 0%; a run that ended without a report shows 1 of 1, which is
    // 100%. A run that did report keeps its last value.
    pbProgress_->setValue(state_ == RunState::Idle ? 0 : 1);
    pbProgress_->setFormat(QStringLiteral("%p%"));
  }
  // Focus goes to the page's main button when it is enabled.
  if (active == tsParametri_ && btnElabora_->isEnabled()) btnElabora_->setFocus();
  if (active == tsElaborazione_ && btnOK_->isEnabled()) btnOK_->setFocus();
}

void TfMain::ModelToControls() {
  MainFormModel& m = session_->Model();
  for (LabelledField* f : m.Campi()) {
    // SetWholeText, so a loaded value longer than its typing limit shows whole.
    SetWholeText(edits_[f->name], Q(f->text));
    editLabels_[f->name]->setText(Q(f->labelCaption));
  }
  cbProxyEnabled_->setChecked(m.cbProxyEnabled);
  cbBypassCertCheck_->setChecked(m.cbBypassCertCheck);
}

void TfMain::ControlsToModel() {
  MainFormModel& m = session_->Model();
  // Each model field takes its edit's text as typed.
  for (LabelledField* f : m.Campi()) f->text = edits_[f->name]->text().toStdString();
  m.cbProxyEnabled = cbProxyEnabled_->isChecked();
  m.cbBypassCertCheck = cbBypassCertCheck_->isChecked();
}

void TfMain::ConversionToControls() {
  // Guard on: the setChecked and text changes below would otherwise run the change handlers and
  // write back into the model.
  conversionUpdating_ = true;
  const ConversionTabModel& c = session_->Conversion();
  cbConv_->setChecked(c.fields.cbConv);
  for (const auto& def : kConversionEdits) {
    QLineEdit* e = convEdits_[def.name];
    const QString text = Q(c.fields.*(def.field));
    // Only a changed text is set, so the edit being typed in keeps its cursor and undo history.
    if (e->text() != text) SetWholeText(e, text);
    e->setEnabled(c.state.editsEnabled);
  }
  btnConvTest_->setEnabled(c.state.btnConvTestEnabled);
  lbConvTestHeader_->setText(Q(c.state.lbConvTestHeader));
  lbConvTestPre_->setText(Q(c.state.lbConvTestPre));
  lbConvTestPost_->setText(Q(c.state.lbConvTestPost));
  conversionUpdating_ = false;
}

void TfMain::ConversionFromControls() {
  ConversionFields& f = session_->Conversion().fields;
  f.cbConv = cbConv_->isChecked();
  // The model's conversion fields take the edits' texts as they are.
  for (const auto& def : kConversionEdits) f.*(def.field) = convEdits_[def.name]->text().toStdString();
}

void TfMain::FlushLog() {
  // A bounded share per turn of the event loop: a run that logs faster than
  // the view can take must not hold up painting and timers.
  constexpr std::size_t kLinesPerTurn = 1000;
  std::vector<PendingLine> lines;
  {
    std::lock_guard lock(pendingMutex_);
    // With 2,500 pending lines: 1,000 now, 1,000 on the next turn, then 500, after which
    // flushPosted_ drops.
    const std::size_t n = std::min(kLinesPerTurn, pending_.size());
    // Moved out under the lock and shown after it, so the run thread never waits on painting.
    lines.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.begin() + n));
    pending_.erase(pending_.begin(), pending_.begin() + n);
    // While lines remain, FlushLog posts itself again and flushPosted_ stays set, so the observers
    // add no second post.
    if (pending_.empty())
      flushPosted_ = false;
    else
      QMetaObject::invokeMethod(
          this, [this] { FlushLog(); }, Qt::QueuedConnection);
  }
  // Whatever happens here, the run's end is shown after its last line.
  struct AtEnd {
    TfMain* w;
    // FinishRunWhenShown itself returns while lines are still pending.
    ~AtEnd() { w->FinishRunWhenShown(); }
  } atEnd{this};
  QStringList batch;
  auto append = [&] {
    if (batch.isEmpty()) return;
    log_->appendPlainText(batch.join(QChar('\n')));
    batch.clear();
  };
  for (const auto& l : lines) {
    // A clear marker drops the lines batched before it in this turn and empties the view; lines
    // after it are shown.
    if (l.clear) {
      batch.clear();
      log_->clear();
      continue;
    }
    batch.append(Q(l.text));
  }
  // One appendPlainText per batch, with the lines joined by newlines.
  append();
}

void TfMain::btnElaboraClick() {
  // Also reached from the Coda tab and from an unattended start; a run that is going, or whose end
  // is not yet shown, stops it here.
  if (RunBusy()) return;
  // The run takes the values as typed, conversion fields included.
  ControlsToModel();
  ConversionFromControls();
  // The credentials prompt starts from the typed user name.
  credentials_->BeginRun(session_->Model().edUsername.text);
  // An exit timer from a previous run must not close the window during this one.
  timerUscita_->stop();
  // stop_ is reset, so a stop requested earlier does not end this run.
  stop_.Reset();
  pbProgress_->setFormat(QStringLiteral("%p%"));
  // Running is shown before BeginRun, so a start that fails still passes through UpdateControls.
  state_ = RunState::Running;
  UpdateControls();
  TransmissionRun& run = session_->Run();
  // A failed start ends on this thread: EndRun, then RunEnded, as if the worker had finished.
  if (!run.BeginRun()) {
    run.EndRun();
    RunEnded();
    return;
  }
  // The segmentation and the delivery wait on files and on the portal, and
  // the end of the run writes the log files: all on the worker, so that the
  // window keeps painting and answering. EndRun touches only the log, the
  // run's own state and the two callbacks, which are safe from any thread here.
  worker_->Start([this, &run] {
    // Reports come from the worker thread; PostProgress hands them to the window's thread.
    run.RunQueue(stop_, [this](const RunProgress& p) { PostProgress(p); });
    run.EndRun();
  });
}

void TfMain::PostProgress(const RunProgress& progress) {
  // Only the latest report is kept: reports that arrive before ShowProgress runs replace each
  // other, and one queued call shows the newest.
  std::lock_guard lock(progressMutex_);
  progress_ = std::make_unique<RunProgress>(progress);
  if (progressPosted_) return;
  progressPosted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { ShowProgress(); }, Qt::QueuedConnection);
}

void TfMain::ShowProgress() {
  std::unique_ptr<RunProgress> p;
  {
    std::lock_guard lock(progressMutex_);
    p = std::move(progress_);
    progressPosted_ = false;
  }
  // Empty when the report was already shown, as when RunEnded calls this after the last queued
  // call.
  if (!p) return;
  constexpr int kSteps = 1000;
  // A total of 0 counts as 1, so there is no division by zero.
  const std::uint64_t total = p->total ? p->total : 1;
  pbProgress_->setRange(0, kSteps);
  // Scaled to 1,000 steps, with done capped at total: 3 done of 8 gives 375 steps.
  pbProgress_->setValue(static_cast<int>(std::min<std::uint64_t>(p->done, total) * kSteps / total));
  std::string text;
  if (p->phase == RunProgress::Phase::Delivery) {
    // With a file name, the text names the file being sent, one past those done, so 2 done of 8
    // gives 3 of 8; without a name, msg11 gets done and total.
    text = p->name.empty()
               ? text::Formatta(Messaggio(dm_.Catalogue(), FindRecord(gui_messages::kTable, "msg11")),
                                {std::to_string(p->done), std::to_string(p->total)})
               : text::Formatta(Messaggio(dm_.Catalogue(), FindRecord(gui_messages::kTable, "msg10")),
                                {std::to_string(p->done + 1), std::to_string(p->total), p->name});
  } else {
    // Any phase other than delivery gets the msg09 text.
    text = Messaggio(dm_.Catalogue(), FindRecord(gui_messages::kTable, "msg09"));
  }
  // The phase text is followed by Qt's percentage placeholder.
  pbProgress_->setFormat(Q(text) + QStringLiteral("  %p%"));
}

void TfMain::RunEnded() {
  // The last report, if one is still queued, shows before the end.
  ShowProgress();
  // From here RunBusy holds until FinishRunWhenShown has finished.
  endPending_ = true;
  FinishRunWhenShown();
}

void TfMain::FinishRunWhenShown() {
  {
    std::lock_guard lock(pendingMutex_);
    // Returns while lines wait; FlushLog's last batch calls back here.
    if (!endPending_ || !pending_.empty()) return;
  }
  endPending_ = false;
  // exchange clears the flag, so the exit timer starts once per run that asked for it.
  if (exitTimerWanted_.exchange(false)) {
    timerUscita_->setInterval(static_cast<int>(session_->ExitTimerInterval().count()));
    timerUscita_->start();
  }
  TransmissionRun& run = session_->Run();
  // The run's final state, now that the view has its last line.
  state_ = run.State();
  // Back to the settings with the values the run used.
  ModelToControls();
  ConversionToControls();
  UpdateControls();
  // The queue view is read again after the run.
  RefreshCoda();
}

void TfMain::btnOKClick() {
  // The run decides the next state; the window follows it.
  session_->Run().btnOKClick();
  state_ = session_->Run().State();
  UpdateControls();
}

void TfMain::btnSfoglia1Click() {
  // The dialog may change the working directory; it is put back whatever the outcome.
  const QString cwd = QDir::currentPath();
  // Titled with the field's caption as shown, and starting in the application's folder.
  QFileDialog dialog(this, editLabels_["edNomeFile"]->text(), Q(dm_.CartellaApplicazione),
                     QStringLiteral("Tutti i file (*)"));
  dialog.setObjectName(QStringLiteral("od"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.selectFile(edits_["edNomeFile"]->text().trimmed());
  dialog.setSizeGripEnabled(true);
  // Only an accepted choice changes the field; the path is expanded and shown whole.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SetWholeText(edits_["edNomeFile"], Q(ExpandPath(dialog.selectedFiles().first().toStdString())));
  QDir::setCurrent(cwd);
}

void TfMain::btnSfoglia2Click() {
  const QString cwd = QDir::currentPath();
  // Starts at the root and lists folders only.
  QFileDialog dialog(this, editLabels_["edPathSalva"]->text(), QStringLiteral("/"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SetWholeText(edits_["edPathSalva"], dialog.selectedFiles().first());
  QDir::setCurrent(cwd);
}

void TfMain::acLinguaExecute() {
  // The language dialog opens only when no other window is open, and only if a factory was
  // installed.
  if (!CheckNoOtherWindows()) return;
  if (createLanguageDialog) createLanguageDialog(*this, acLingua_);
}

void TfMain::acUscitaExecute() {
  close();
}

void TfMain::timerUscitaTimer() {
  // Stopped, so the timer closes the window once; the close still passes FormCloseQuery.
  timerUscita_->stop();
  close();
}

void TfMain::edConv_Change() {
  // Each change handler lets the conversion model recompute its state and then shows it again.
  session_->Conversion().edConv_Change();
  ConversionToControls();
}

void TfMain::edConvCausPosChange() {
  session_->Conversion().edConvCausPosChange();
  ConversionToControls();
}

void TfMain::edConvTermPosChange() {
  session_->Conversion().edConvTermPosChange();
  ConversionToControls();
}

void TfMain::btnConvTestClick() {
  ConversionTabModel& c = session_->Conversion();
  ConversionTestRequest request;
  // The source file as typed, not as last taken into the model, with its caption for the messages.
  request.sourceField = edits_["edNomeFile"]->text().toStdString();
  request.sourceCaption = editLabels_["edNomeFile"]->text().toStdString();
  request.workFolder = dm_.WorkFolder;
  request.programName = dm_.NomeProdotto;
  try {
    // The log tab is hidden while this tab is in use: the operator sees
    // the reports in a box instead.
    const ConversionTestResult result = RunConversionTest(
        request, c.settings, dm_.Catalogue(), *boxes_,
        [this](ConversionTestReport, const std::string& text) { boxes_->MessaggioAvviso(text); });
    // An empty result path means there is nothing to open.
    if (!result.resultPath.empty()) openFile(result.resultPath);
  } catch (const std::exception& e) {
    // Any std::exception from the test is shown in an error box, and the window stays as it was.
    boxes_->MessaggioErrore(e.what());
  }
}

void TfMain::btnConvSaveClick() {
  ConversionTabModel& c = session_->Conversion();
  // Only the conversion tick and settings go to the configuration file.
  tessar::btnConvSaveClick(c.fields.cbConv, c.settings, *dm_.IniConfigurazione, dm_.Catalogue(), *boxes_);
}

// The operator's tools: the "Coda" tab and the connection test of the
// "Sistema" tab.

QWidget* TfMain::BuildCoda() {
  // Needs tsc_, which BuildUi has already built, for the refresh on showing.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("ts_coda"));

  lbCodaRiepilogo_ = new QLabel(page);
  lbCodaRiepilogo_->setObjectName(QStringLiteral("lbCodaRiepilogo"));
  lbCodaRiepilogo_->setWordWrap(true);
  lvCoda_ = new QTreeWidget(page);
  lvCoda_->setObjectName(QStringLiteral("lvCoda"));
  lvCoda_->setRootIsDecorated(false);
  lvCoda_->setUniformRowHeights(true);
  lvCoda_->setSelectionMode(QAbstractItemView::NoSelection);
  // Four columns: name, size, lines and age, as RefreshCoda fills them.
  lvCoda_->setColumnCount(4);
  // The name takes the room left; the numbers keep to their width, right-aligned.
  lvCoda_->header()->setStretchLastSection(false);
  lvCoda_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lbCodaAvviso_ = new QLabel(page);
  lbCodaAvviso_->setObjectName(QStringLiteral("lbCodaAvviso"));
  lbCodaAvviso_->setWordWrap(true);
  lbCodaAvviso_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  // Hidden until RefreshCoda has a stale-queue warning.
  lbCodaAvviso_->setVisible(false);

  auto* gbUltima = new QGroupBox(QStringLiteral(" ultima trasmissione "), page);
  gbUltima->setObjectName(QStringLiteral("gbUltimaTrasmissione"));
  auto* form = new QGridLayout(gbUltima);
  form->setColumnStretch(1, 1);
  int row = 0;
  // Each value row: a right-aligned caption and a wrapping value the operator can select and copy.
  auto value = [&](const char* captionName, const char* caption, const char* name) {
    QLabel* l = Label(captionName, caption, gbUltima);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* v = new QLabel(gbUltima);
    v->setObjectName(QString::fromLatin1(name));
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addWidget(l, row, 0);
    form->addWidget(v, row, 1);
    ++row;
    return v;
  };
  lbUltimaOra_ = value("lbUltimaOraCaption", "Ora", "lbUltimaOra");
  lbUltimoEsito_ = value("lbUltimoEsitoCaption", "Esito", "lbUltimoEsito");
  lbUltimoErrore_ = value("lbUltimoErroreCaption", "Primo errore", "lbUltimoErrore");

  btnCodaAggiorna_ = new QPushButton(QStringLiteral("Aggiorna"), page);
  btnCodaAggiorna_->setObjectName(QStringLiteral("btnCodaAggiorna"));
  btnCodaAggiorna_->setToolTip(
      QStringLiteral("Rilegge la coda di trasmissione e l'esito dell'ultima trasmissione"));
  btnCodaTrasmetti_ = new QPushButton(QStringLiteral("TRASMISSIONE"), page);
  btnCodaTrasmetti_->setObjectName(QStringLiteral("btnCodaTrasmetti"));
  btnCodaTrasmetti_->setFont(Bold(btnCodaTrasmetti_->font()));
  btnCodaTrasmetti_->setMinimumSize(160, 30);
  // Aggiorna reads the queue again at once.
  connect(btnCodaAggiorna_, &QPushButton::clicked, this, &TfMain::RefreshCoda);
  connect(btnCodaTrasmetti_, &QPushButton::clicked, this, &TfMain::btnCodaTrasmettiClick);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnCodaAggiorna_);
  buttons->addStretch();
  buttons->addWidget(btnCodaTrasmetti_);

  auto* v = new QVBoxLayout(page);
  v->addWidget(lbCodaRiepilogo_);
  v->addWidget(lvCoda_, 1);
  v->addWidget(lbCodaAvviso_);
  v->addWidget(gbUltima);
  v->addLayout(buttons);

  // Read again each time it is shown: the queue changes under a scheduled run too.
  connect(tsc_, &QTabWidget::currentChanged, this, [this](int index) {
    if (tsc_->widget(index) == tsCoda_) RefreshCoda();
  });
  return page;
}

QLayout* TfMain::BuildConnectionTestRow(QWidget* page) {
  btnVerificaConnessione_ = new QPushButton(QStringLiteral("Verifica connessione"), page);
  btnVerificaConnessione_->setObjectName(QStringLiteral("btnVerificaConnessione"));
  btnVerificaConnessione_->setToolTip(QStringLiteral(
      "Verifica che il portale sia raggiungibile con le impostazioni attuali, senza inviare file"));
  // The test uses the fields as typed; see btnVerificaConnessioneClick.
  connect(btnVerificaConnessione_, &QPushButton::clicked, this, &TfMain::btnVerificaConnessioneClick);
  auto* row = new QHBoxLayout;
  row->addWidget(btnVerificaConnessione_);
  row->addStretch();
  return row;
}

void TfMain::UpdateOperatorTools(const ControlState& cs) {
  // The Coda tab and its TRASMISSIONE button follow the same rules as the rest of the window.
  tsc_->setTabVisible(tsc_->indexOf(tsCoda_), cs.queueTabVisible);
  btnCodaTrasmetti_->setEnabled(cs.btnCodaTrasmettiEnabled);
}

MainFormModel TfMain::TypedModel() const {
  // A copy of the session's model with the typed values in it; the session's model is left
  // untouched.
  MainFormModel m = session_->Model();
  // at() throws for a field without an edit.
  for (LabelledField* f : m.Campi()) f->text = edits_.at(f->name)->text().toStdString();
  m.cbProxyEnabled = cbProxyEnabled_->isChecked();
  m.cbBypassCertCheck = cbBypassCertCheck_->isChecked();
  return m;
}

void TfMain::RefreshCoda() {
  // Hours after which the queue counts as stale: the configuration's value, or the default when
  // none is loaded.
  const std::int32_t staleHours =
      dm_.IniConfigurazione ? StaleQueueHours(*dm_.IniConfigurazione) : DefaultStaleQueueHours;
  // The folder comes from the values as typed, so the view follows an unsaved change of the save
  // folder.
  const std::string saveFolder = QueueSaveFolder(TypedModel(), session_->DefaultDataFolderPath());
  const QueueTabView view = MakeQueueTabView(
      ReadQueueOverview(saveFolder, staleHours, std::chrono::system_clock::now()), dm_.Catalogue());

  QStringList headers;
  for (const std::string& c : view.columns) headers << Q(c);
  lvCoda_->setHeaderLabels(headers);
  // Cleared and rebuilt on each refresh.
  lvCoda_->clear();
  for (const QueueTabView::Row& r : view.rows) {
    auto* item = new QTreeWidgetItem(lvCoda_, {Q(r.name), Q(r.size), Q(r.lines), Q(r.age)});
    // The three number columns are right-aligned and sized to their contents; the name column
    // takes the rest.
    for (int column : {1, 2, 3}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int column : {1, 2, 3}) {
    lvCoda_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    lvCoda_->resizeColumnToContents(column);
  }
  lbCodaRiepilogo_->setText(Q(view.summary));
  lbCodaAvviso_->setText(Q(view.staleWarning));
  // The warning shows only when there is one.
  lbCodaAvviso_->setVisible(!view.staleWarning.empty());
  lbUltimaOra_->setText(Q(view.lastRunTime));
  lbUltimoEsito_->setText(Q(view.lastRunOutcome));
  lbUltimoErrore_->setText(Q(view.lastRunError));
}

void TfMain::btnCodaTrasmettiClick() {
  // The same start as the Parametri tab's button, with the same busy check.
  btnElaboraClick();
}

void TfMain::btnVerificaConnessioneClick() {
  // The fields as typed: the operator checks before saving anything.
  gui::ConnectionTestDialog dialog(dm_.Catalogue(),
                                   ConnectionTestSettings(TypedModel(), dm_.IniConfigurazione.get()),
                                   *connectionTests_, this);
  // Modal; the test threads belong to the window, not to the dialog.
  dialog.exec();
}

}  // namespace tessar
