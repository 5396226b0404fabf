/*
 * Builds the conversion tab from a table of sixteen line edits, each tied by a member pointer to a
 * string field of the model, and lays them out under row and column captions. It keeps the widgets
 * and the model in step both ways. An edit or the tick writes its value into the model, calls one
 * of three model Apply methods, then ShowModel. ShowModel copies the model's texts, enabled states
 * and three preview lines back into the widgets, with showing_ raised so that the change signals
 * it provokes are ignored. Take copies every widget value into the model without applying
 * anything.
 */
#include "gui/conversion_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string_view>

#include "gui/tab_widgets.h"
#include "gui/window_fonts.h"

namespace tessar::gui {

namespace {

// One edit: its object name, which is also its key in edits_, the model field it mirrors, the
// limit passed to LimitTyping, and an optional tooltip.
struct ConversionEditDef {
  const char* name;
  std::string ConversionFields::*field;
  int maxLength;
  const char* hint;
};

// In tab order: the fields as the record reads.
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

}  // namespace

ConversionTab::ConversionTab(ConversionTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("ts_conversione"));
  cbConv_ = new QCheckBox(QStringLiteral("Conversione file transazioni prima della trasmissione"), this);
  cbConv_->setObjectName(QStringLiteral("cbConv"));
  // A toggle made by ShowModel is ignored; one made by the operator stores the tick and reapplies
  // the fields through the generic handler.
  connect(cbConv_, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    model_.fields.cbConv = on;
    edConv_Change();
  });

  // Each table entry yields one edit stored under its name. The layout lambdas below look edits up
  // by these same names, so a name that is not in the table would make edits_[...] insert a null
  // pointer.
  for (const auto& def : kConversionEdits) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(def.name));
    LimitTyping(e, def.maxLength);
    edits_[def.name] = e;
    if (def.hint) e->setToolTip(QString::fromUtf8(def.hint));
    // The one edit with a limit of 0, edConvMensaSeq, is 90 pixels wide; the others are 48.
    e->setMaximumWidth(def.maxLength == 0 ? 90 : 48);
    // def is captured by value, so each lambda keeps its own entry. The field is written first.
    // edConvCausPos and edConvTermPos then get their own model step, and every other edit gets the
    // generic one; each step ends in ShowModel.
    connect(e, &QLineEdit::textChanged, this, [this, def](const QString& text) {
      if (showing_) return;
      model_.fields.*(def.field) = text.toStdString();
      const std::string_view name = def.name;
      if (name == "edConvCausPos")
        edConvCausPosChange();
      else if (name == "edConvTermPos")
        edConvTermPosChange();
      else
        edConv_Change();
    });
  }

  // Columns: 0 row caption, 1 position, 2 length, 3 and 4 the extra caption and edit, 5 a spacer,
  // 6 and 7 the right-hand caption and position, 8 a stretch that keeps the rest packed to the
  // left.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  QLabel* position = NamedLabel("lbConvPosition", "Posizione", this);
  QLabel* length = NamedLabel("lbConvLength", "Lunghezza", this);
  QLabel* position2 = NamedLabel("lbConvPosition2", "Posizione", this);
  grid->addWidget(position, 0, 1);
  grid->addWidget(length, 0, 2);
  grid->addWidget(position2, 0, 7);
  // Places a row caption with its position edit and an optional length edit, and records each edit
  // with the caption pair that ShowCaptions turns into its accessible name.
  auto left = [&](int row, const char* labelName, const char* caption, const char* pos, const char* len) {
    QLabel* l = NamedLabel(labelName, caption, this);
    l->setBuddy(edits_[pos]);
    grid->addWidget(l, row, 0);
    grid->addWidget(edits_[pos], row, 1);
    captioned_.push_back({edits_[pos], l, position});
    if (len) {
      grid->addWidget(edits_[len], row, 2);
      captioned_.push_back({edits_[len], l, length});
    }
  };
  // Extra edits sit beside a left row with no column caption, so their accessible name comes from
  // their own label alone.
  auto extra = [&](int row, const char* labelName, const char* caption, const char* edit) {
    QLabel* l = NamedLabel(labelName, caption, this);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setBuddy(edits_[edit]);
    grid->addWidget(l, row, 3);
    grid->addWidget(edits_[edit], row, 4);
    captioned_.push_back({edits_[edit], l, nullptr});
  };
  auto right = [&](int row, const char* labelName, const char* caption, const char* pos) {
    QLabel* l = NamedLabel(labelName, caption, this);
    l->setBuddy(edits_[pos]);
    grid->addWidget(l, row, 6);
    grid->addWidget(edits_[pos], row, 7);
    captioned_.push_back({edits_[pos], l, position2});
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

  // The test button is a member because ShowModel enables it from the model; nothing here disables
  // the save button, so it needs no member.
  btnConvTest_ = new QPushButton(QStringLiteral("Test conversione"), this);
  btnConvTest_->setObjectName(QStringLiteral("btnConvTest"));
  btnConvTest_->setToolTip(QStringLiteral("Esegue un test non distruttivo sul file origine"));
  auto* btnConvSave = new QPushButton(QStringLiteral("Salva configurazione"), this);
  btnConvSave->setObjectName(QStringLiteral("btnConvSave"));
  btnConvSave->setToolTip(
      QStringLiteral("Salva la configurazione limitatamente ai parametri  di conversione"));
  // Both buttons only emit the tab's signals; the tab itself runs no test and writes nothing.
  connect(btnConvTest_, &QPushButton::clicked, this, &ConversionTab::testClicked);
  connect(btnConvSave, &QPushButton::clicked, this, &ConversionTab::saveClicked);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnConvTest_);
  buttons->addWidget(btnConvSave);
  buttons->addStretch();

  const QFont fixed = FixedPitchFont(10, true);
  // One preview label: plain text, so the record shown is never read as markup, in the shared font
  // with its own colours.
  auto preview = [&](const char* name, const char* style) {
    auto* l = new QLabel(QString::fromLatin1(InitialPreviewText.data(), InitialPreviewText.size()), this);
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
  // Tab order follows kConversionEdits, not the grid: after edConvBadgeLun come the right column's
  // year to minute fields, then the direction fields.
  for (const auto& def : kConversionEdits) {
    setTabOrder(previous, edits_[def.name]);
    previous = edits_[def.name];
  }
  setTabOrder(previous, btnConvTest_);
  setTabOrder(btnConvTest_, btnConvSave);

  auto* v = new QVBoxLayout(this);
  v->addWidget(cbConv_);
  v->addLayout(grid);
  v->addLayout(buttons);
  // The stretch placed before the previews pushes them to the bottom of the tab.
  v->addStretch();
  v->setSpacing(4);
  v->addWidget(lbConvTestHeader_);
  v->addWidget(lbConvTestPre_);
  v->addWidget(lbConvTestPost_);
  // Accessible names are built from the captions as they read at this point.
  ShowCaptions();
}

// A null column label contributes an empty second part, leaving the row caption alone.
void ConversionTab::ShowCaptions() {
  for (const CaptionedField& f : captioned_)
    f.edit->setAccessibleName(CaptionName({f.row->text(), f.column ? f.column->text() : QString()}));
}

void ConversionTab::ShowModel() {
  // Every setter below may fire a change signal. showing_ makes those handlers return early, which
  // stops ShowModel from calling itself again through the model.
  showing_ = true;
  cbConv_->setChecked(model_.fields.cbConv);
  for (const auto& def : kConversionEdits) {
    QLineEdit* e = edits_[def.name];
    const QString text = Q(model_.fields.*(def.field));
    // An edit is rewritten only when its text differs from the model's.
    if (e->text() != text) SetWholeText(e, text);
    e->setEnabled(model_.state.editsEnabled);
  }
  btnConvTest_->setEnabled(model_.state.btnConvTestEnabled);
  lbConvTestHeader_->setText(Q(model_.state.lbConvTestHeader));
  lbConvTestPre_->setText(Q(model_.state.lbConvTestPre));
  lbConvTestPost_->setText(Q(model_.state.lbConvTestPost));
  showing_ = false;
}

// No Apply method is called here, so the model's enabled states and previews are not recomputed.
void ConversionTab::Take() {
  model_.fields.cbConv = cbConv_->isChecked();
  for (const auto& def : kConversionEdits)
    model_.fields.*(def.field) = edits_[def.name]->text().toStdString();
}

// Each handler lets the model recompute from the fields it now holds, then shows the result, so
// enabling and previews follow every keystroke.
void ConversionTab::edConv_Change() {
  model_.ApplyConversionFields();
  ShowModel();
}

void ConversionTab::edConvCausPosChange() {
  model_.ApplyReasonPosition();
  ShowModel();
}

void ConversionTab::edConvTermPosChange() {
  model_.ApplyTerminalPosition();
  ShowModel();
}

}  // namespace tessar::gui
