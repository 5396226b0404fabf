/*
 * Builds the "Coda" tab's widgets and fills them from the QueueTabView that the readView callback
 * returns. Refresh asks for a fresh view, and Show rebuilds both lists from it, puts the selected
 * names back, then sets the labels. Apply takes the run's ControlState. Whether each action button
 * is enabled comes from QueueTabButtonsFor, fed the stored view_, the two selected rows and
 * actionsAllowed_; UpdateButtons reruns it after every selection change, every Show and every
 * Apply. The action buttons do nothing themselves: they only emit a signal carrying the selected
 * file's name, and the window acts on it.
 */
#include "gui/queue_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "gui/tab_widgets.h"

namespace tessar::gui {

namespace {

// A flat, single-selection list whose first column stretches; column 0 holds the file name that
// SelectedName and SelectName read.
QTreeWidget* NewList(const char* name, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // The name takes the room left; the others keep to their width.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  return list;
}

// Every button made here starts disabled; only UpdateButtons turns them on, once a view and a
// selection allow it.
QPushButton* NewButton(const char* name, const char* caption, const char* hint, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(QString::fromUtf8(hint));
  b->setEnabled(false);
  return b;
}

// A text from outside (a file name, a portal's answer) never read as markup.
QLabel* NewPlainLabel(const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

// Selects the first top-level row whose column 0 equals name. An empty name, or a name no longer
// listed, leaves the list with no selection, as the preceding clear() left it.
void SelectName(QTreeWidget* list, const QString& name) {
  if (name.isEmpty()) return;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0) == name) {
      list->setCurrentItem(list->topLevelItem(i));
      return;
    }
  }
}

}  // namespace

QueueTab::QueueTab(std::function<QueueTabView()> readView, QWidget* parent)
    : QWidget(parent), readView_(std::move(readView)) {
  setObjectName(QStringLiteral("ts_coda"));

  lbCodaRiepilogo_ = NewPlainLabel("lbCodaRiepilogo", this);
  lvCoda_ = NewList("lvCoda", this);
  // Five columns, filled by Show in the order name, size, lines, age, state; their header texts
  // come from view.columns.
  lvCoda_->setColumnCount(5);
  btnCodaMettiDaParte_ =
      NewButton("btnCodaMettiDaParte", "Metti da parte",
                "La trasmissione non invia il file selezionato e prosegue con i successivi", this);
  btnCodaRimettiInCoda_ =
      NewButton("btnCodaRimettiInCoda", "Rimetti in coda",
                "Rimette il file trattenuto al suo posto nella coda di trasmissione", this);
  btnCodaMostra_ =
      NewButton("btnCodaMostra", "Mostra", "Mostra il file selezionato come lo riceve il portale", this);
  lbCodaRifiuto_ = NewPlainLabel("lbCodaRifiuto", this);
  lbCodaRifiuto_->setStyleSheet(QStringLiteral("color: #b00000;"));
  lbCodaRifiuto_->setVisible(false);
  lbCodaAvviso_ = NewPlainLabel("lbCodaAvviso", this);
  lbCodaAvviso_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  lbCodaAvviso_->setVisible(false);
  lbBackup_ = NewPlainLabel("lbBackup", this);
  lvBackup_ = NewList("lvBackup", this);
  lvBackup_->setColumnCount(2);
  btnBackupReinvia_ = NewButton("btnBackupReinvia", "Reinvia",
                                "Mette in coda una copia del file inviato, dopo ogni file ora in coda", this);

  // The box that holds the last run's time, outcome and first error, one caption and value per
  // row.
  auto* gbUltima = new QGroupBox(QStringLiteral(" ultima trasmissione "), this);
  gbUltima->setObjectName(QStringLiteral("gbUltimaTrasmissione"));
  auto* form = new QGridLayout(gbUltima);
  form->setColumnStretch(1, 1);
  form->setContentsMargins(6, 2, 6, 2);
  form->setVerticalSpacing(1);
  int row = 0;
  // Adds a right-aligned caption and a plain-text value at the next grid row, then returns the
  // value label; the value can be selected with the mouse.
  auto value = [&](const char* captionName, const char* caption, const char* name) {
    QLabel* l = NamedLabel(captionName, caption, gbUltima);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QLabel* v = NewPlainLabel(name, gbUltima);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addWidget(l, row, 0);
    form->addWidget(v, row, 1);
    ++row;
    return v;
  };
  lbUltimaOra_ = value("lbUltimaOraCaption", "Ora", "lbUltimaOra");
  lbUltimoEsito_ = value("lbUltimoEsitoCaption", "Esito", "lbUltimoEsito");
  lbUltimoErrore_ = value("lbUltimoErroreCaption", "Primo errore", "lbUltimoErrore");

  auto* btnCodaAggiorna = new QPushButton(QStringLiteral("Aggiorna"), this);
  btnCodaAggiorna->setObjectName(QStringLiteral("btnCodaAggiorna"));
  btnCodaAggiorna->setToolTip(
      QStringLiteral("Rilegge la coda di trasmissione e l'esito dell'ultima trasmissione"));
  btnCodaTrasmetti_ = new QPushButton(QStringLiteral("TRASMISSIONE"), this);
  btnCodaTrasmetti_->setObjectName(QStringLiteral("btnCodaTrasmetti"));
  btnCodaTrasmetti_->setFont(Bold(btnCodaTrasmetti_->font()));
  btnCodaTrasmetti_->setMinimumSize(160, 30);
  connect(btnCodaAggiorna, &QPushButton::clicked, this, &QueueTab::Refresh);
  connect(btnCodaTrasmetti_, &QPushButton::clicked, this, &QueueTab::transmitClicked);
  // Each lambda reads column 0 of the list's selected row at the moment of the click, so the name
  // sent is the one on screen then.
  connect(btnCodaMettiDaParte_, &QPushButton::clicked, this,
          [this] { emit holdClicked(SelectedName(lvCoda_)); });
  connect(btnCodaRimettiInCoda_, &QPushButton::clicked, this,
          [this] { emit releaseClicked(SelectedName(lvCoda_)); });
  connect(btnCodaMostra_, &QPushButton::clicked, this, [this] { emit showClicked(SelectedName(lvCoda_)); });
  connect(btnBackupReinvia_, &QPushButton::clicked, this,
          [this] { emit resendClicked(SelectedName(lvBackup_)); });
  // A selection change in either list recomputes all four buttons, because QueueTabButtonsFor is
  // given both selections.
  connect(lvCoda_, &QTreeWidget::itemSelectionChanged, this, &QueueTab::UpdateButtons);
  connect(lvBackup_, &QTreeWidget::itemSelectionChanged, this, &QueueTab::UpdateButtons);

  auto* queueButtons = new QVBoxLayout;
  queueButtons->addWidget(btnCodaMettiDaParte_);
  queueButtons->addWidget(btnCodaRimettiInCoda_);
  queueButtons->addWidget(btnCodaMostra_);
  queueButtons->addStretch();
  auto* queueRow = new QHBoxLayout;
  queueRow->addWidget(lvCoda_, 1);
  queueRow->addLayout(queueButtons);
  auto* backupButtons = new QVBoxLayout;
  backupButtons->addWidget(btnBackupReinvia_);
  backupButtons->addStretch();
  auto* backupRow = new QHBoxLayout;
  backupRow->addWidget(lvBackup_, 1);
  backupRow->addLayout(backupButtons);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnCodaAggiorna);
  buttons->addStretch();
  buttons->addWidget(btnCodaTrasmetti_);

  auto* v = new QVBoxLayout(this);
  v->setSpacing(4);
  v->addWidget(lbCodaRiepilogo_);
  // Of the spare height, the queue list takes 3 parts and the delivered list 2.
  v->addLayout(queueRow, 3);
  v->addWidget(lbCodaRifiuto_);
  v->addWidget(lbCodaAvviso_);
  v->addWidget(lbBackup_);
  v->addLayout(backupRow, 2);
  v->addWidget(gbUltima);
  v->addLayout(buttons);
}

// Each call reads a whole new view; nothing carries over between calls except what Show keeps in
// view_ and the selected names.
void QueueTab::Refresh() {
  Show(readView_());
}

// Keeps the allowance in actionsAllowed_ so that later selection changes still honour it, then
// recomputes the buttons at once.
void QueueTab::Apply(const ControlState& controls) {
  btnCodaTrasmetti_->setEnabled(controls.btnCodaTrasmettiEnabled);
  actionsAllowed_ = controls.queueActionsEnabled;
  UpdateButtons();
}

// Returns the selected row's position among the top-level items. Show adds these in the order of
// view.rows or view.backupRows, so the position indexes the view's rows: selecting the third row
// gives 2. With nothing selected, it returns nullopt.
std::optional<std::size_t> QueueTab::SelectedRow(QTreeWidget* list) const {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return std::nullopt;
  const int index = list->indexOfTopLevelItem(selected.first());
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

QString QueueTab::SelectedName(QTreeWidget* list) const {
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text(0);
}

// view_ must be the view the lists show; this is why Show stores it before rebuilding them.
void QueueTab::UpdateButtons() {
  const QueueTabButtons b =
      QueueTabButtonsFor(view_, SelectedRow(lvCoda_), SelectedRow(lvBackup_), actionsAllowed_);
  btnCodaMettiDaParte_->setEnabled(b.hold);
  btnCodaRimettiInCoda_->setEnabled(b.release);
  btnCodaMostra_->setEnabled(b.show);
  btnBackupReinvia_->setEnabled(b.resend);
}

void QueueTab::Show(const QueueTabView& view) {
  // Read before clear() drops the items. The selection follows the file name, not the position: if
  // the selected file moves from row 3 to row 1, row 1 is selected afterwards.
  const QString queueSelected = SelectedName(lvCoda_);
  const QString backupSelected = SelectedName(lvBackup_);
  view_ = view;
  {
    // The selection is put back below; the buttons follow once, at the end.
    const QSignalBlocker blockQueue(lvCoda_);
    const QSignalBlocker blockBackup(lvBackup_);
    QStringList headers;
    for (const std::string& c : view.columns) headers << Q(c);
    lvCoda_->setHeaderLabels(headers);
    lvCoda_->clear();
    for (const QueueTabView::Row& r : view.rows) {
      // Every row has five cells in a fixed order, whatever view.columns names them.
      auto* item = new QTreeWidgetItem(lvCoda_, {Q(r.name), Q(r.size), Q(r.lines), Q(r.age), Q(r.state)});
      // Columns 1 to 3 (size, lines, age) are right-aligned, in the rows here and in the header
      // below.
      for (int column : {1, 2, 3}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int column : {1, 2, 3})
      lvCoda_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // Columns 1 to 4 shrink to their contents, and column 0 stretches into the width that is left.
    for (int column : {1, 2, 3, 4}) lvCoda_->resizeColumnToContents(column);

    headers.clear();
    for (const std::string& c : view.backupColumns) headers << Q(c);
    lvBackup_->setHeaderLabels(headers);
    lvBackup_->clear();
    for (const QueueTabView::BackupRow& r : view.backupRows) {
      auto* item = new QTreeWidgetItem(lvBackup_, {Q(r.name), Q(r.size)});
      item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    lvBackup_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    lvBackup_->resizeColumnToContents(1);
    // Done inside the blockers, so putting the selection back emits no itemSelectionChanged; the
    // buttons are recomputed once, below, against the new view.
    SelectName(lvCoda_, queueSelected);
    SelectName(lvBackup_, backupSelected);
  }
  lbCodaRiepilogo_->setText(Q(view.summary));
  lbCodaRifiuto_->setText(Q(view.refusalHint));
  // The refusal hint and the stale warning show only when the view has text for them; an empty
  // string hides the label.
  lbCodaRifiuto_->setVisible(!view.refusalHint.empty());
  lbCodaAvviso_->setText(Q(view.staleWarning));
  lbCodaAvviso_->setVisible(!view.staleWarning.empty());
  lbBackup_->setText(Q(view.backupSummary));
  lbUltimaOra_->setText(Q(view.lastRunTime));
  lbUltimoEsito_->setText(Q(view.lastRunOutcome));
  lbUltimoErrore_->setText(Q(view.lastRunError));
  // Runs last, after view_ and both selections are in place.
  UpdateButtons();
}

}  // namespace tessar::gui
