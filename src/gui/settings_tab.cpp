/*
 * Builds the settings tab: a labelled line edit for each model field in a grid, browse buttons
 * beside the file name and save path, and the TRASMISSIONE button with the environment label. The
 * edits are created and filled through edits_, which ties them to MainFormModel's fields.
 * ShowModel and ShowCaptions refresh the edits from model_, and each also renames the browse
 * buttons after the current captions. The two browse dialogs write their choice back into the
 * matching edit and put the process's current directory back afterwards.
 */
#include "gui/settings_tab.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "core/util/paths.h"

namespace tessar::gui {

SettingsTab::SettingsTab(MainFormModel& model, std::string applicationFolder, QWidget* parent)
    : QWidget(parent), model_(model), applicationFolder_(std::move(applicationFolder)) {
  setObjectName(QStringLiteral("ts_parametri"));
  // The rows appear in this order, top to bottom, and the tab order follows the same sequence.
  const struct {
    LabelledField* field;
    const char* hint;
  } fields[] = {
      {&model.edURL, "[http://]host[:port]/webapp[/][servlet[/]]]"},
      {&model.edUsername, nullptr},
      {&model.edPassword, nullptr},
      {&model.edAmbiente, "codice ambiente Corvalistra"},
      {&model.edProcedura, "codice della procedura (webapp) a cui si vuole inviare il file"},
      {&model.edTracciato, "codice tracciato nella tabella specifica della procedura selezionata"},
      {&model.edImpianto,
       "codice impianto da assumere per default se non estratto dal tracciato delle transazioni"},
      {&model.edPostazione, "descrizione della postazione di scarico (es: nome del cliente o della filiale)"},
      {&model.edNomeFile, "nome del file da trasmettere"},
      {&model.edPathSalva, "percorso in cui sarà salvato il file trasmesso"},
  };
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  int row = 0;
  QWidget* previous = nullptr;
  for (const auto& f : fields) {
    QLineEdit* edit = edits_.Add(*f.field, this, f.hint, f.field == &model.edPassword);
    QLabel* label = edits_.Label(f.field->name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    // Tab order follows the grid: each edit comes after the previous widget, and a browse button
    // comes straight after its own edit.
    if (previous) setTabOrder(previous, edit);
    previous = edit;
    // Only edNomeFile and edPathSalva get a "..." button in column 2; source picks the file button
    // and its handler, and otherwise the folder button is made.
    if (f.field == &model.edNomeFile || f.field == &model.edPathSalva) {
      const bool source = f.field == &model.edNomeFile;
      auto* b = new QPushButton(QStringLiteral("..."), this);
      b->setObjectName(source ? QStringLiteral("btnSfoglia1") : QStringLiteral("btnSfoglia2"));
      b->setFixedWidth(32);
      b->setToolTip(QStringLiteral("Sfoglia"));
      (source ? btnSfoglia1_ : btnSfoglia2_) = b;
      grid->addWidget(b, row, 2);
      setTabOrder(previous, b);
      previous = b;
      connect(b, &QPushButton::clicked, this,
              source ? &SettingsTab::btnSfoglia1Click : &SettingsTab::btnSfoglia2Click);
    }
    ++row;
  }

  auto* pnBtn1 = new QWidget(this);
  pnBtn1->setObjectName(QStringLiteral("pnBtn1"));
  auto* buttons = new QHBoxLayout(pnBtn1);
  buttons->setContentsMargins(0, 6, 0, 0);
  btnElabora_ = new QPushButton(QStringLiteral("TRASMISSIONE"), pnBtn1);
  btnElabora_->setObjectName(QStringLiteral("btnElabora"));
  btnElabora_->setFont(Bold(btnElabora_->font()));
  btnElabora_->setMinimumSize(160, 34);
  lbAmbiente_ = NamedLabel("lbAmbiente", "", pnBtn1);
  lbAmbiente_->setFont(Bold(lbAmbiente_->font()));
  lbAmbiente_->setFrameShape(QFrame::Box);
  buttons->addWidget(btnElabora_);
  buttons->addWidget(lbAmbiente_);
  buttons->addStretch();
  // TRASMISSIONE comes last in tab order, after the last row's browse button.
  setTabOrder(previous, btnElabora_);
  connect(btnElabora_, &QPushButton::clicked, this, &SettingsTab::transmitClicked);

  auto* v = new QVBoxLayout(this);
  v->addLayout(grid);
  v->addStretch();
  v->addWidget(pnBtn1);
  // Runs after the loop because it needs both browse buttons and their fields' labels.
  NameBrowseButtons();
}

void SettingsTab::ShowModel() {
  edits_.Show(model_);
  NameBrowseButtons();
}

void SettingsTab::ShowCaptions() {
  edits_.ShowCaptions(model_);
  NameBrowseButtons();
}

void SettingsTab::NameBrowseButtons() {
  // The accessible name joins the "Sfoglia" tooltip with the field's current caption, so it is
  // rebuilt whenever the captions change.
  btnSfoglia1_->setAccessibleName(CaptionName({btnSfoglia1_->toolTip(), edits_.Label("edNomeFile")->text()}));
  btnSfoglia2_->setAccessibleName(
      CaptionName({btnSfoglia2_->toolTip(), edits_.Label("edPathSalva")->text()}));
}

void SettingsTab::ShowEnvironment(const std::string& environment) {
  // The name is padded with three spaces on each side inside its box, and the label is hidden when
  // the environment is the literal "{default}".
  lbAmbiente_->setText(Q("   " + environment + "   "));
  lbAmbiente_->setVisible(environment != "{default}");
}

void SettingsTab::Apply(const ControlState& controls) {
  btnElabora_->setEnabled(controls.btnElaboraEnabled);
}

void SettingsTab::FocusTransmit() {
  if (btnElabora_->isEnabled()) btnElabora_->setFocus();
}

std::string SettingsTab::SourceField() const {
  return edits_.Edit("edNomeFile")->text().toStdString();
}

std::string SettingsTab::SourceCaption() const {
  return edits_.Label("edNomeFile")->text().toStdString();
}

void SettingsTab::btnSfoglia1Click() {
  // The dialog can change the process's current directory; it is restored afterwards, whatever the
  // dialog's outcome.
  const QString cwd = QDir::currentPath();
  QFileDialog dialog(this, edits_.Label("edNomeFile")->text(), Q(applicationFolder_),
                     QStringLiteral("Tutti i file (*)"));
  dialog.setObjectName(QStringLiteral("od"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The dialog preselects what the edit holds, trimmed of spaces.
  dialog.selectFile(edits_.Edit("edNomeFile")->text().trimmed());
  dialog.setSizeGripEnabled(true);
  // Only an accepted dialog with a chosen file writes anything; the path passes through ExpandPath
  // and then replaces the whole text.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SetWholeText(edits_.Edit("edNomeFile"), Q(ExpandPath(dialog.selectedFiles().first().toStdString())));
  QDir::setCurrent(cwd);
}

void SettingsTab::btnSfoglia2Click() {
  const QString cwd = QDir::currentPath();
  // The folder dialog starts at the root and shows folders only; its choice is written as it is,
  // without ExpandPath.
  QFileDialog dialog(this, edits_.Label("edPathSalva")->text(), QStringLiteral("/"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    SetWholeText(edits_.Edit("edPathSalva"), dialog.selectedFiles().first());
  QDir::setCurrent(cwd);
}

}  // namespace tessar::gui
