// The base window as a dialog derived from it uses it: origin action,
// caption, layout of its own, the check for other open windows.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/settings/user_store.h"
#include "gui/configuration_file_dialog.h"
#include "gui/credentials_dialog.h"
#include "gui/window_fonts.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// A dialog as the language and configuration dialogs are built on the base.
class TfSample : public BaseWindow {
 public:
  TfSample(MainWindow* owner, QAction* origin) : BaseWindow(owner->Context(), owner, origin, false, false) {
    setObjectName(QStringLiteral("fSample"));
    auto* label = new QLabel(QStringLiteral("Scegliere"), this);
    label->setObjectName(QStringLiteral("lbChoose"));
    (new QVBoxLayout(this))->addWidget(label);
    resize(300, 200);
    SetResizable(false);
    FormCreate();
    ApplyDefaultWindowFont();
  }
  std::string FormClassName() const override { return "TfSample"; }
};

class BaseWindowTest : public WindowTest {};

TEST_F(BaseWindowTest, DialogTakesItsCaptionFromTheOriginAndDisablesItWhileItLives) {
  context.defaultWindowFont = gui::DefaultWindowFont();
  tmp.write("lng/Italiano.ini", "[fSample]\r\nlbChoose.Caption=Scegli la lingua\r\n");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  auto* acLingua = Find<QAction>("acLingua");
  acLingua->setText(QStringLiteral("&Lingua"));
  acLingua->setData(42);

  QPointer<TfSample> dialog = new TfSample(window.get(), acLingua);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Lingua");
  EXPECT_EQ(dialog->HelpNumber(), 42);
  EXPECT_FALSE(acLingua->isEnabled());
  EXPECT_EQ(dialog->findChild<QLabel*>("lbChoose")->text().toStdString(), "Scegli la lingua");
  EXPECT_EQ(dialog->font().pointSize(), 8);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(dialog->pos(), QPoint(work.x() + (work.width() - 300) / 2, work.y() + (work.height() - 200) / 2));

  // The main window refuses a function that needs to be alone.
  BoxAnswerer boxes;
  EXPECT_FALSE(window->CheckNoOtherWindows());
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text,
            "Chiudere tutte le finestre aperte prima di avviare questa funzione.\n\nLista finestre "
            "aperte:\n\nLingua");
  EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Warning);

  dialog->move(work.x() + 10, work.y() + 20);
  EXPECT_TRUE(dialog->close()) << "a dialog closes without a question";
  ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); })) << "closing frees it";
  EXPECT_TRUE(acLingua->isEnabled());
  EXPECT_TRUE(window->CheckNoOtherWindows());

  UserStore r(tmp.str("registry"));
  r.OpenKey(dm->LayoutKeyPath(), false);
  EXPECT_EQ(r.ReadString("layout", "fSample.Left", ""), std::to_string(work.x() + 10));
  EXPECT_FALSE(r.ValueExists("layout", "fSample.Width")) << "a dialog of fixed size keeps no size";
}

// What the labels show may be a portal's answer or a file's name: no label of
// a window or dialog reads it as markup.
TEST_F(BaseWindowTest, EveryLabelShowsPlainText) {
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  QPointer<TfSample> dialog = new TfSample(window.get(), Find<QAction>("acLingua"));
  gui::CredentialsDialog credentials(dm->Catalogue(), 401, "<b>portale</b>", "demo", window.get());
  ConfigurationFileDialog login(&dm->Catalogue(), &context);
  QList<QLabel*> labels = window->findChildren<QLabel*>();
  labels += credentials.findChildren<QLabel*>();
  labels += login.findChildren<QLabel*>();
  EXPECT_GE(labels.size(), 20);
  for (QLabel* l : labels) EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
  dialog->close();
}

// Outside a QDialog a push button took only Space: Return and the keypad's
// Enter now press the focused button, else the window's default one.
TEST_F(BaseWindowTest, ReturnAndEnterPressTheFocusedButton) {
  PortalSim sim;
  WriteInput();
  Open({"/ini=" + WriteConfiguration(UrlOf(sim))});
  window->activateWindow();
  auto* transmit = Find<QPushButton>("btnElabora");
  transmit->setFocus();
  QTest::keyClick(transmit, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return window->State() == RunState::Finished && !window->RunBusy(); }));
  EXPECT_EQ(sim.StoredNames().size(), 1u);
  auto* ok = Find<QPushButton>("btnOK");
  ok->setFocus();
  QTest::keyClick(ok, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(window->State(), RunState::Idle);

  // A dialog: the focused button, and its default one from anywhere else.
  QPointer<TfSample> dialog = new TfSample(window.get(), nullptr);
  auto* edit = new QLineEdit(dialog);
  auto* other = new QPushButton(QStringLiteral("Altro"), dialog);
  auto* byDefault = new QPushButton(QStringLiteral("OK"), dialog);
  byDefault->setDefault(true);
  QSignalSpy otherClicks(other, &QPushButton::clicked);
  QSignalSpy defaultClicks(byDefault, &QPushButton::clicked);
  dialog->layout()->addWidget(edit);
  dialog->layout()->addWidget(other);
  dialog->layout()->addWidget(byDefault);
  QApplication::processEvents();
  other->setFocus();
  QTest::keyClick(other, Qt::Key_Return);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);  // not Enter alone: nothing
  EXPECT_EQ(otherClicks.count(), 1);
  EXPECT_EQ(defaultClicks.count(), 1);
  byDefault->setEnabled(false);
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(defaultClicks.count(), 1) << "a disabled button is not pressed";
  dialog->close();
}

}  // namespace
}  // namespace tessar::testing
