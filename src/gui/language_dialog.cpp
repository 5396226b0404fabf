/*
 * Shows the catalogue's languages in a fixed-size dialog, with the saved one preselected, and
 * passes the chosen one to the catalogue when OK is pressed. FormCreate fills the list, and OK is
 * enabled only while a row is selected. OK, a double-click and Enter all lead to btnOkClick, and
 * Escape to btnAnnullaClick; both end in close.
 */
#include "gui/language_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/app/startup.h"
#include "gui/program_icon.h"

namespace tessar {

namespace {
constexpr int kClientWidth = 435;
constexpr int kClientHeight = 211;
}  // namespace

LanguageDialog::LanguageDialog(WindowContext& context, QWidget* owner, QAction* originAction)
    : BaseWindow(context, owner, originAction, false, false) {
  setObjectName(QStringLiteral("fLingua"));
  // No maximize button is offered, since the size is fixed just below.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Selezione lingua applicazione"));
  setFixedSize(kClientWidth, kClientHeight);
  SetResizable(false);

  auto* pnDati = new QWidget(this);
  pnDati->setObjectName(QStringLiteral("pnDati"));
  lbElenco_ = new QLabel(QStringLiteral("Elenco lingue disponibili"), pnDati);
  lbElenco_->setObjectName(QStringLiteral("lbElenco"));
  lbElenco_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lbElenco_->setWordWrap(true);
  lbLingue_ = new QListWidget(pnDati);
  lbLingue_->setObjectName(QStringLiteral("lbLingue"));
  lbLingue_->setSelectionMode(QAbstractItemView::SingleSelection);
  lbElenco_->setBuddy(lbLingue_);
  img_ = new QLabel(pnDati);
  img_->setObjectName(QStringLiteral("img"));
  img_->setPixmap(gui::ProgramIcon().pixmap(64, 64));
  img_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  btnOk_ = new QPushButton(QStringLiteral("&OK"), pnDati);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  btnAnnulla_ = new QPushButton(QStringLiteral("&Annulla"), pnDati);
  btnAnnulla_->setObjectName(QStringLiteral("btnAnnulla"));
  btnAnnulla_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  // Both buttons get the same minimum size, so they line up in their column.
  for (QPushButton* b : {btnOk_, btnAnnulla_}) b->setMinimumSize(91, 25);

  connect(btnOk_, &QPushButton::clicked, this, &LanguageDialog::btnOkClick);
  connect(btnAnnulla_, &QPushButton::clicked, this, &LanguageDialog::btnAnnullaClick);
  // A double-click takes the same path as pressing OK.
  connect(lbLingue_, &QListWidget::itemDoubleClicked, this, &LanguageDialog::btnOkClick);
  // Keeps OK in step with the selection.
  connect(lbLingue_, &QListWidget::itemSelectionChanged, this,
          [this] { btnOk_->setEnabled(!lbLingue_->selectedItems().isEmpty()); });

  auto* grid = new QGridLayout(pnDati);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->addWidget(lbElenco_, 0, 0);
  // The list spans all three rows; the icon and the two buttons stack in the third column, with
  // the buttons held to the bottom of their cells.
  grid->addWidget(lbLingue_, 0, 1, 3, 1);
  grid->addWidget(img_, 0, 2);
  grid->addWidget(btnOk_, 1, 2, Qt::AlignBottom);
  grid->addWidget(btnAnnulla_, 2, 2, Qt::AlignBottom);
  grid->setColumnStretch(0, 0);
  grid->setColumnMinimumWidth(0, 110);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(0, 1);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(2, 2, 2, 2);
  all->addWidget(pnDati);

  // FormCreate runs last, after every widget it touches exists.
  FormCreate();
  ApplyDefaultWindowFont();
}

void LanguageDialog::FormCreate() {
  BaseWindow::FormCreate();
  lbElenco_->setMaximumWidth(130);
  std::string current;
  if (Startup* dm = DataModule()) {
    current = dm->Catalogue().LinguaSalvata();
    // Repaints are held off while the list fills.
    lbLingue_->setUpdatesEnabled(false);
    for (const std::string& lingua : dm->Catalogue().ElencoLingue())
      lbLingue_->addItem(QString::fromStdString(lingua));
    lbLingue_->setUpdatesEnabled(true);
  }
  // Only an exact match is selected.
  for (int i = 0; i < lbLingue_->count(); ++i) {
    if (lbLingue_->item(i)->text().toStdString() != current) continue;
    lbLingue_->setCurrentRow(i);
    break;
  }
  // When the saved language is not among the items, or there is no data module, nothing is
  // selected and OK starts disabled.
  btnOk_->setEnabled(!lbLingue_->selectedItems().isEmpty());
  lbLingue_->setFocus();
}

void LanguageDialog::btnOkClick() {
  const QList<QListWidgetItem*> selected = lbLingue_->selectedItems();
  // With nothing selected there is nothing to store, and the dialog stays open.
  if (selected.isEmpty()) return;
  const std::string lingua = selected.front()->text().toStdString();
  // A language other than the current one is stored, told, and the program
  // closes: the catalogue does all of it through the main window's hooks.
  if (Startup* dm = DataModule()) dm->Catalogue().ImpostaLingua(lingua);
  // The dialog closes whether or not a data module took the language.
  close();
}

void LanguageDialog::btnAnnullaClick() {
  close();
}

void LanguageDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    btnAnnullaClick();
    event->accept();
    return;
  }
  // Enter acts as OK only while OK is enabled and Cancel does not have focus; otherwise it goes to
  // BaseWindow like any other key.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && btnOk_->isEnabled() &&
      !btnAnnulla_->hasFocus()) {
    btnOkClick();
    event->accept();
    return;
  }
  BaseWindow::keyPressEvent(event);
}

}  // namespace tessar
