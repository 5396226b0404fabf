#include "gui/queue_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "gui/tab_widgets.h"

namespace tessar::gui {

QueueTab::QueueTab(std::function<QueueTabView()> readView, QWidget* parent)
    : QWidget(parent), readView_(std::move(readView)) {
  setObjectName(QStringLiteral("ts_coda"));

  lbCodaRiepilogo_ = new QLabel(this);
  lbCodaRiepilogo_->setObjectName(QStringLiteral("lbCodaRiepilogo"));
  lbCodaRiepilogo_->setWordWrap(true);
  lvCoda_ = new QTreeWidget(this);
  lvCoda_->setObjectName(QStringLiteral("lvCoda"));
  lvCoda_->setRootIsDecorated(false);
  lvCoda_->setUniformRowHeights(true);
  lvCoda_->setSelectionMode(QAbstractItemView::NoSelection);
  lvCoda_->setColumnCount(4);
  // The name takes the room left; the numbers keep to their width, right-aligned.
  lvCoda_->header()->setStretchLastSection(false);
  lvCoda_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lbCodaAvviso_ = new QLabel(this);
  lbCodaAvviso_->setObjectName(QStringLiteral("lbCodaAvviso"));
  lbCodaAvviso_->setWordWrap(true);
  lbCodaAvviso_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
  lbCodaAvviso_->setVisible(false);

  auto* gbUltima = new QGroupBox(QStringLiteral(" ultima trasmissione "), this);
  gbUltima->setObjectName(QStringLiteral("gbUltimaTrasmissione"));
  auto* form = new QGridLayout(gbUltima);
  form->setColumnStretch(1, 1);
  int row = 0;
  auto value = [&](const char* captionName, const char* caption, const char* name) {
    QLabel* l = NamedLabel(captionName, caption, gbUltima);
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
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnCodaAggiorna);
  buttons->addStretch();
  buttons->addWidget(btnCodaTrasmetti_);

  auto* v = new QVBoxLayout(this);
  v->addWidget(lbCodaRiepilogo_);
  v->addWidget(lvCoda_, 1);
  v->addWidget(lbCodaAvviso_);
  v->addWidget(gbUltima);
  v->addLayout(buttons);
}

void QueueTab::Refresh() {
  Show(readView_());
}

void QueueTab::Apply(const ControlState& controls) {
  btnCodaTrasmetti_->setEnabled(controls.btnCodaTrasmettiEnabled);
}

void QueueTab::Show(const QueueTabView& view) {
  QStringList headers;
  for (const std::string& c : view.columns) headers << Q(c);
  lvCoda_->setHeaderLabels(headers);
  lvCoda_->clear();
  for (const QueueTabView::Row& r : view.rows) {
    auto* item = new QTreeWidgetItem(lvCoda_, {Q(r.name), Q(r.size), Q(r.lines), Q(r.age)});
    for (int column : {1, 2, 3}) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int column : {1, 2, 3}) {
    lvCoda_->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    lvCoda_->resizeColumnToContents(column);
  }
  lbCodaRiepilogo_->setText(Q(view.summary));
  lbCodaAvviso_->setText(Q(view.staleWarning));
  lbCodaAvviso_->setVisible(!view.staleWarning.empty());
  lbUltimaOra_->setText(Q(view.lastRunTime));
  lbUltimoEsito_->setText(Q(view.lastRunOutcome));
  lbUltimoErrore_->setText(Q(view.lastRunError));
}

}  // namespace tessar::gui
