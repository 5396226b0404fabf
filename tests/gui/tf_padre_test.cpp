// The base window as a dialog derived from it uses it: origin action,
// caption, layout of its own, the check for other open windows.
#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

#include "core/settings/registro.h"
#include "gui/window_fonts.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// A dialog as the language and configuration dialogs are built on the base.
class TfSample : public Tf_padre_ {
 public:
  // The layout must be in place and the size fixed before FormCreate runs, since the test then
  // expects the language file to relabel lbChoose and no saved width for a window that cannot be
  // resized.
  TfSample(TfMain* owner, QAction* origin) : Tf_padre_(owner->Context(), owner, origin, false, false) {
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

class TfPadreTest : public WindowTest {};

TEST_F(TfPadreTest, DialogTakesItsCaptionFromTheOriginAndDisablesItWhileItLives) {
  context.defaultWindowFont = gui::DefaultWindowFont();
  // The language file's section and key follow the dialog's and the label's object names, so
  // renaming either would leave the label reading "Scegliere".
  tmp.write("lng/Italiano.ini", "[fSample]\r\nlbChoose.Caption=Scegli la lingua\r\n");
  Open({"/ini=" + WriteConfiguration("127.0.0.1:9/WOLDERAN")});
  auto* acLingua = Find<QAction>("acLingua");
  acLingua->setText(QStringLiteral("&Lingua"));
  // The action's data becomes the dialog's HelpNumber.
  acLingua->setData(42);

  QPointer<TfSample> dialog = new TfSample(window.get(), acLingua);
  EXPECT_TRUE(dialog->isVisible());
  // The ampersand of "&Lingua" is dropped from the caption.
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Lingua");
  EXPECT_EQ(dialog->HelpNumber(), 42);
  EXPECT_FALSE(acLingua->isEnabled());
  EXPECT_EQ(dialog->findChild<QLabel*>("lbChoose")->text().toStdString(), "Scegli la lingua");
  EXPECT_EQ(dialog->font().pointSize(), 8);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  // The dialog opens centred in the work area: on a 1920x1080 area at the origin, 300x200 lands at
  // (810, 440).
  EXPECT_EQ(dialog->pos(), QPoint(work.x() + (work.width() - 300) / 2, work.y() + (work.height() - 200) / 2));

  // The main window refuses a function that needs to be alone.
  BoxAnswerer boxes;
  // With no answers queued, BoxAnswerer presses btnOK on the warning.
  EXPECT_FALSE(window->CheckNoOtherWindows());
  ASSERT_EQ(boxes.seen().size(), 1u);
  // The list of open windows shows each window by its caption.
  EXPECT_EQ(boxes.seen()[0].text,
            "Chiudere tutte le finestre aperte prima di avviare questa funzione.\n\nLista finestre "
            "aperte:\n\nLingua");
  EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Warning);

  // It is moved before closing so that the position saved on close can be told apart from the
  // centred one.
  dialog->move(work.x() + 10, work.y() + 20);
  EXPECT_TRUE(dialog->close()) << "a dialog closes without a question";
  // The QPointer turns null only once the dialog is deleted, so this waits for deletion rather
  // than for hiding.
  ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); })) << "closing frees it";
  EXPECT_TRUE(acLingua->isEnabled());
  EXPECT_TRUE(window->CheckNoOtherWindows());

  Registro r(tmp.str("registry"));
  r.OpenKey(dm->LayoutKeyPath(), false);
  EXPECT_EQ(r.ReadString("layout", "fSample.Left", ""), std::to_string(work.x() + 10));
  EXPECT_FALSE(r.ValueExists("layout", "fSample.Width")) << "a dialog of fixed size keeps no size";
}

}  // namespace
}  // namespace tessar::testing
