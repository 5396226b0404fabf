/*
 * Builds the dialog for the configuration file's name by hand: a fixed 669×90 white window, and
 * inside it a sunken frame holding the name row and centred OK and Annulla buttons. Texts are
 * translated from the catalogue under "TfLoginINI". Ask centres the dialog on the primary screen,
 * runs it modally and returns the edit's text on OK. The browse button converts the filter with
 * QtFilter, unquotes the current name, runs a QFileDialog and takes a name only when its folder
 * exists. F1 opens the guide at kHelpNumber.
 */
#include "gui/configuration_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/message_catalogue.h"
#include "core/i18n/message_table_f_login_ini.h"
#include "gui/widget_component.h"
#include "gui/window_context.h"
#include "gui/window_fonts.h"

namespace tessar {

namespace {
constexpr int kClientWidth = 669;
constexpr int kClientHeight = 90;
}  // namespace

QString ConfigurationFileDialog::QtFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QChar('|'));
  QStringList filters;
  // Parts are taken in pairs, text then patterns. "INI (*.ini)|*.ini|Tutti|*.*;*.bak" gives "INI
  // (*.ini);;Tutti (*.* *.bak)". The first text already ends in ')' and is kept as is. A last text
  // with no patterns is added alone.
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString text = parts[i].trimmed();
    const QString patterns =
        i + 1 < parts.size() ? parts[i + 1].split(QChar(';')).join(QChar(' ')) : QString();
    // Qt takes the patterns from the last parentheses of the text.
    if (patterns.isEmpty() || text.endsWith(QLatin1Char(')')))
      filters.append(text);
    else
      filters.append(text + QStringLiteral(" (") + patterns + QChar(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

ConfigurationFileDialog::ConfigurationFileDialog(MessageCatalogue* catalogue, const WindowContext* context,
                                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      catalogue_(catalogue),
      context_(context) {
  setObjectName(QStringLiteral("fLoginINI"));
  setWindowTitle(QStringLiteral("Selezione file di configurazione"));
  // Without a context or its font, the dialog keeps Qt's default font.
  if (context_ && context_->defaultWindowFont) setFont(*context_->defaultWindowFont);
  setFixedSize(kClientWidth, kClientHeight);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);

  auto* pnTutto = new QWidget(this);
  pnTutto->setObjectName(QStringLiteral("pnTutto"));
  auto* Bevel1 = new QFrame(pnTutto);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);

  Label1_ = new QLabel(QStringLiteral("Nome file"), Bevel1);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setTextFormat(Qt::PlainText);
  edNomeFile_ = new QLineEdit(Bevel1);
  edNomeFile_->setObjectName(QStringLiteral("edNomeFile"));
  Label1_->setBuddy(edNomeFile_);
  btnSfoglia_ = new QToolButton(Bevel1);
  btnSfoglia_->setObjectName(QStringLiteral("btnSfoglia"));
  btnSfoglia_->setText(QStringLiteral("..."));
  btnSfoglia_->setToolTip(QStringLiteral("Sfoglia"));
  // Reached with Tab after the name; a click leaves the focus where it is.
  btnSfoglia_->setFocusPolicy(Qt::TabFocus);
  connect(btnSfoglia_, &QToolButton::clicked, this, &ConfigurationFileDialog::btnSfogliaClick);

  btnOk_ = new QPushButton(QStringLiteral("&OK"), Bevel1);
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  // As the default button, OK is pressed by Return typed in the name edit.
  btnOk_->setDefault(true);
  btnAnnulla_ = new QPushButton(QStringLiteral("&Annulla"), Bevel1);
  btnAnnulla_->setObjectName(QStringLiteral("btnAnnulla"));
  for (QPushButton* b : {btnOk_, btnAnnulla_}) b->setMinimumSize(91, 25);
  connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAnnulla_, &QPushButton::clicked, this, &QDialog::reject);

  auto* name = new QHBoxLayout;
  name->setSpacing(2);
  name->addWidget(Label1_);
  name->addSpacing(6);
  name->addWidget(edNomeFile_, 1);
  name->addWidget(btnSfoglia_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk_);
  buttons->addSpacing(7);
  buttons->addWidget(btnAnnulla_);
  buttons->addStretch();
  auto* inside = new QVBoxLayout(Bevel1);
  inside->setContentsMargins(6, 12, 10, 8);
  inside->addLayout(name);
  inside->addStretch();
  inside->addLayout(buttons);
  auto* panel = new QVBoxLayout(pnTutto);
  panel->setContentsMargins(2, 2, 2, 2);
  panel->addWidget(Bevel1);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->addWidget(pnTutto);

  // The tab order runs OK, Annulla, name, browse, starting from OK, which Ask gives the focus.
  setTabOrder(btnOk_, btnAnnulla_);
  setTabOrder(btnAnnulla_, edNomeFile_);
  setTabOrder(edNomeFile_, btnSfoglia_);

  if (catalogue_) {
    gui::WidgetComponent self(this, std::string("TfLoginINI"));
    catalogue_->TraduciForm(self);
  }
  // "..." says nothing to a screen reader: the button is named by its hint.
  btnSfoglia_->setAccessibleName(btnSfoglia_->toolTip().remove(QChar('&')));
}

std::optional<std::string> ConfigurationFileDialog::Ask(const std::string& proposed) {
  edNomeFile_->setText(QString::fromStdString(proposed));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // For an area of 1920×1040 at 0,0, the position is x = (1920-669)/2 = 625 and y = (1040-90)/2
    // = 475.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  btnOk_->setFocus();
  // In front once shown: exec() must be the one that shows it, or it is not modal.
  QTimer::singleShot(0, this, [this] {
    raise();
    activateWindow();
  });
  if (exec() != QDialog::Accepted) return std::nullopt;
  return edNomeFile_->text().toStdString();
}

void ConfigurationFileDialog::btnSfogliaClick() {
  const std::string filter = catalogue_ ? Messaggio(*catalogue_, f_login_ini::kIniFileFilter)
                                        : std::string(f_login_ini::kIniFileFilter.def);
  QString current = edNomeFile_->text().trimmed();
  // A name in double quotes loses them, and each doubled quote inside becomes one: "\"a
  // \"\"b\"\".ini\"" gives a "b".ini.
  if (current.size() >= 2 && current.startsWith(QChar('"')) && current.endsWith(QChar('"')))
    current = current.mid(1, current.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  QFileDialog dialog(this, windowTitle(), QFileInfo(current).absolutePath(), QtFilter(filter));
  dialog.setObjectName(QStringLiteral("od"));
  // AnyFile lets the user pick a name that does not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setSizeGripEnabled(true);
  if (!current.isEmpty()) dialog.selectFile(current);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // Any name in a folder that exists: a missing file is then offered for creation.
  const QString chosen = dialog.selectedFiles().first();
  // If the chosen name's folder does not exist, the edit is left unchanged.
  if (!QFileInfo(QFileInfo(chosen).absolutePath()).isDir()) return;
  edNomeFile_->setText(chosen);
}

void ConfigurationFileDialog::keyPressEvent(QKeyEvent* event) {
  // F1 is taken with any modifier held. Without a context, the key is only swallowed.
  if (event->key() == Qt::Key_F1) {
    if (context_) context_->ShowHelp(kHelpNumber, this);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tessar
