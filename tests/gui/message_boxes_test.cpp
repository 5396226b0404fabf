// The window front's message boxes, shown for real and answered through
// their buttons and keys.
#include "gui/message_boxes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <thread>

#include "core/i18n/messages.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

// Each test gets a fresh MessageBoxes built on DefaultMessages, and SetUp gives it the caption
// that every box's title is checked against.
class MessageBoxesTest : public ::testing::Test {
 protected:
  DefaultMessages messaggi;
  gui::MessageBoxes boxes{messaggi};
  void SetUp() override { boxes.SetCaption("TESSAR"); }
};

TEST_F(MessageBoxesTest, IconButtonsAndDefaultFollowTheStyle) {
  // Each case pairs a call with the box it should raise: its icon, the object name of its default
  // button, and whether a Cancel button exists at all.
  const struct {
    std::function<void(gui::MessageBoxes&)> show;
    QMessageBox::Icon icon;
    const char* defaultButton;
    bool hasCancel;
  } cases[] = {
      {[](auto& b) { b.MessaggioAvviso("a"); }, QMessageBox::Warning, "btnOK", false},
      {[](auto& b) { b.MessaggioInformazione("a"); }, QMessageBox::Information, "btnOK", false},
      {[](auto& b) { b.MessaggioErrore("a"); }, QMessageBox::Critical, "btnOK", false},
      {[](auto& b) { b.Conferma("a", true); }, QMessageBox::Question, "btnOK", true},
      {[](auto& b) { b.Conferma("a", false); }, QMessageBox::Question, "btnCancel", true},
  };
  for (const auto& c : cases) {
    // A new answerer for each case, so that seen() holds only this case's box and the size check
    // of one holds.
    BoxAnswerer answerer;
    bool cancelSeen = false;
    // The probe fires every millisecond while the box's modal loop runs and ORs in whether the
    // active box has a btnCancel, so one sighting is enough.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        cancelSeen = cancelSeen || box->findChild<QAbstractButton*>("btnCancel") != nullptr;
    });
    probe.start(1);
    // Blocks until the answerer closes the box, so the probe has run on it by the time the checks
    // start.
    c.show(boxes);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].icon, c.icon);
    EXPECT_EQ(answerer.seen()[0].defaultButton, c.defaultButton);
    EXPECT_EQ(answerer.seen()[0].title, "TESSAR");
    EXPECT_EQ(cancelSeen, c.hasCancel);
  }
}

// Return takes whichever button is the default, so the result follows defaultOk; Escape gives
// false even with OK as default; clicking OK gives true even with Cancel as default.
TEST_F(MessageBoxesTest, ConfermaAnswers) {
  const struct {
    bool defaultOk;
    std::function<void(BoxAnswerer&)> answer;
    bool expected;
  } cases[] = {
      {false, [](BoxAnswerer& a) { a.ThenKey(Qt::Key_Return); }, false},  // Enter takes Cancel, the default
      {true, [](BoxAnswerer& a) { a.ThenKey(Qt::Key_Return); }, true},
      {true, [](BoxAnswerer& a) { a.ThenKey(Qt::Key_Escape); }, false},
      {false, [](BoxAnswerer& a) { a.Then("btnOK"); }, true},
  };
  for (const auto& c : cases) {
    BoxAnswerer answerer;
    // The answer is scripted before Conferma, because Conferma does not return until the box has
    // been answered.
    c.answer(answerer);
    EXPECT_EQ(boxes.Conferma("Procedere ?", c.defaultOk), c.expected);
  }
}

TEST_F(MessageBoxesTest, LineBreaksAndCallsFromAnotherThread) {
  BoxAnswerer answerer({"btnCancel"});
  // Starts true, so a false result proves that the Cancel answer made its way back from the
  // worker.
  bool answer = true;
  std::thread worker([&] { answer = boxes.Conferma("riga uno\r\nriga due", true); });
  // The join waits until the box has been seen, so the main thread stays free to show and answer
  // the box while the worker is blocked in Conferma.
  ASSERT_TRUE(WaitFor([&] { return !answerer.seen().empty(); }));
  worker.join();
  EXPECT_FALSE(answer);
  // The CRLF pair of the message reaches the box as a single LF.
  EXPECT_EQ(answerer.seen()[0].text, "riga uno\nriga due");
}

// Shows one box with the text and runs the probe on it before answering OK.
void ShowAndLook(gui::MessageBoxes& boxes, const std::string& text,
                 const std::function<void(QMessageBox&)>& look) {
  // The timer keeps firing every 5 ms until the modal loop ends, and a later tick may still find
  // the box, so looked stops the probe and the click from running twice.
  bool looked = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || looked) return;
    looked = true;
    look(*box);
    // Clicking OK ends the modal loop, and MessaggioErrore returns.
    box->findChild<QAbstractButton*>("btnOK")->click();
  });
  probe.start(5);
  boxes.MessaggioErrore(text);
  EXPECT_TRUE(looked);
}

// A portal's answer, a file's name: what a box quotes is never read as markup.
TEST_F(MessageBoxesTest, TextIsShownAsPlainText) {
  for (const std::string& text : {std::string("<h1 style=\"color:green\">Tutti i file sono stati inviati "
                                              "correttamente.</h1>"),
                                  std::string("il file <b>non</b> è stato accettato")}) {
    ShowAndLook(boxes, text, [&](QMessageBox& box) {
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      // qt_msgbox_label is the object name Qt gives the text label inside a QMessageBox.
      auto* label = box.findChild<QLabel*>("qt_msgbox_label");
      ASSERT_TRUE(label);
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_EQ(label->text().toStdString(), text);
    });
  }
}

// A long text never makes the box outgrow the screen: an excerpt is shown,
// the whole text is in the details, and OK stays within reach.
TEST_F(MessageBoxesTest, LongTextKeepsTheBoxOnTheScreen) {
  // Three texts of at least 12 KiB: HTML paragraphs that wrap into width, short CRLF lines that
  // add height, and one run of X characters with no break at all.
  std::string words;
  while (words.size() < 12 * 1024) words += "<p>errore del portale: servizio non disponibile</p> ";
  std::string lines;
  while (lines.size() < 12 * 1024) lines += "riga del rifiuto\r\n";
  const std::string block(12 * 1024, 'X');
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const std::string& text : {words, lines, block}) {
    SCOPED_TRACE(text.substr(0, 20));
    ShowAndLook(boxes, text, [&](QMessageBox& box) {
      // Events are processed first so that the box's layout and frame geometry have settled before
      // they are measured.
      QApplication::processEvents();
      EXPECT_TRUE(screen.contains(box.frameGeometry()))
          << box.frameGeometry().width() << "x" << box.frameGeometry().height();
      auto* ok = box.findChild<QAbstractButton*>("btnOK");
      EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
      // The details hold the whole text with the same line-break conversion as the message, while
      // the message itself is a shortened excerpt.
      EXPECT_EQ(box.detailedText(), gui::WithLineBreaks(text));
      EXPECT_LT(box.text().size(), 1200);
      EXPECT_TRUE(box.text().endsWith(QStringLiteral("...")));
      // The details opened: still on the screen.
      for (QAbstractButton* b : box.buttons())
        if (box.buttonRole(b) == QMessageBox::ActionRole) b->click();
      QApplication::processEvents();
      EXPECT_TRUE(screen.contains(box.frameGeometry())) << box.frameGeometry().height();
    });
  }
  // A short one keeps its text whole, with no details.
  ShowAndLook(boxes, "ERRORE: portale non raggiungibile (HTTP 503)", [](QMessageBox& box) {
    EXPECT_EQ(box.text().toStdString(), "ERRORE: portale non raggiungibile (HTTP 503)");
    EXPECT_TRUE(box.detailedText().isEmpty());
  });
}

}  // namespace
}  // namespace tessar::testing
