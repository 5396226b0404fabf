/*
 * Builds the "Sistema" tab: a proxy group whose check box spans the first row and whose four edits
 * follow in a label/edit grid, a certificate check box, the segment-size edit, and a
 * connection-test button pushed to the bottom by a stretch. The edits live in a LabelledEdits
 * bound to the model's fields by name, while ShowModel and Take read and write the two check boxes
 * directly. The test button only re-emits connectionTestClicked; the tab runs nothing itself.
 */
#include "gui/system_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessar::gui {

SystemTab::SystemTab(MainFormModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("ts_sistema"));

  auto* gbProxy = new QGroupBox(QStringLiteral(" server proxy "), this);
  gbProxy->setObjectName(QStringLiteral("gbProxy"));
  cbProxyEnabled_ = new QCheckBox(QStringLiteral("Connessione tramite server proxy"), gbProxy);
  cbProxyEnabled_->setObjectName(QStringLiteral("cbProxyEnabled"));
  auto* proxyGrid = new QGridLayout(gbProxy);
  proxyGrid->addWidget(cbProxyEnabled_, 0, 0, 1, 2);
  proxyGrid->setColumnStretch(1, 1);
  QWidget* previous = cbProxyEnabled_;
  // Row 0 holds the check box across both columns, so the edits start at row 1.
  int row = 1;
  for (LabelledField* f :
       {&model.edProxyAddress, &model.edProxyPort, &model.edProxyUsername, &model.edProxyPassword}) {
    // Only the proxy password is echoed as dots.
    QLineEdit* edit = edits_.Add(*f, gbProxy, nullptr, f == &model.edProxyPassword);
    QLabel* label = edits_.Label(f->name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    proxyGrid->addWidget(label, row, 0);
    proxyGrid->addWidget(edit, row, 1);
    // Tab order runs from the check box through the four edits to the certificate box and then the
    // segment size.
    setTabOrder(previous, edit);
    previous = edit;
    ++row;
  }

  auto* gbHttps = new QGroupBox(QStringLiteral(" HTTPS "), this);
  gbHttps->setObjectName(QStringLiteral("gbHttps"));
  cbBypassCertCheck_ =
      new QCheckBox(QStringLiteral("Ignora gli errori di validazione dei certificati"), gbHttps);
  cbBypassCertCheck_->setObjectName(QStringLiteral("cbBypassCertCheck"));
  auto* httpsBox = new QVBoxLayout(gbHttps);
  httpsBox->addWidget(cbBypassCertCheck_);
  setTabOrder(previous, cbBypassCertCheck_);

  // Added straight to the tab, outside both groups; its label comes back by field name.
  QLineEdit* seg = edits_.Add(model.edMaxSegmentSize, this);
  seg->setMaximumWidth(120);
  setTabOrder(cbBypassCertCheck_, seg);
  auto* segRow = new QHBoxLayout;
  segRow->addWidget(edits_.Label(model.edMaxSegmentSize.name));
  segRow->addWidget(seg);
  segRow->addStretch();

  auto* btnVerificaConnessione = new QPushButton(QStringLiteral("Verifica connessione"), this);
  btnVerificaConnessione->setObjectName(QStringLiteral("btnVerificaConnessione"));
  btnVerificaConnessione->setToolTip(QStringLiteral(
      "Verifica che il portale sia raggiungibile con le impostazioni attuali, senza inviare file"));
  // The click is forwarded as the tab's own signal; whoever connects to it runs the test.
  connect(btnVerificaConnessione, &QPushButton::clicked, this, &SystemTab::connectionTestClicked);
  auto* testRow = new QHBoxLayout;
  testRow->addWidget(btnVerificaConnessione);
  testRow->addStretch();

  auto* v = new QVBoxLayout(this);
  v->addWidget(gbProxy);
  v->addWidget(gbHttps);
  v->addLayout(segRow);
  // The stretch keeps the settings at the top and the test button at the bottom.
  v->addStretch();
  v->addLayout(testRow);
}

// Only the fields added here change; the check boxes follow the model's flags.
void SystemTab::ShowModel() {
  edits_.Show(model_);
  cbProxyEnabled_->setChecked(model_.cbProxyEnabled);
  cbBypassCertCheck_->setChecked(model_.cbBypassCertCheck);
}

void SystemTab::Take(MainFormModel& into) const {
  // The target may be a copy of the session's model, so typed values can be used without being
  // kept.
  edits_.Take(into);
  into.cbProxyEnabled = cbProxyEnabled_->isChecked();
  into.cbBypassCertCheck = cbBypassCertCheck_->isChecked();
}

}  // namespace tessar::gui
