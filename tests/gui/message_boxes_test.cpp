// The window front's message boxes, shown for real and answered through
// their buttons and keys.
#include "gui/message_boxes.h"

#include <thread>

#include "core/i18n/messages.h"
#include "window_fixture.h"

namespace tessar::testing {
namespace {

class MessageBoxesTest : public ::testing::Test {
 protected:
  DefaultMessages messaggi;
  gui::MessageBoxes boxes{messaggi};
  void SetUp() override { boxes.SetCaption("TESSAR"); }
};

TEST_F(MessageBoxesTest, IconButtonsAndDefaultFollowTheStyle) {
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
    BoxAnswerer answerer;
    bool cancelSeen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        cancelSeen = cancelSeen || box->findChild<QAbstractButton*>("btnCancel") != nullptr;
    });
    probe.start(1);
    c.show(boxes);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].icon, c.icon);
    EXPECT_EQ(answerer.seen()[0].defaultButton, c.defaultButton);
    EXPECT_EQ(answerer.seen()[0].title, "TESSAR");
    EXPECT_EQ(cancelSeen, c.hasCancel);
  }
}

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
    c.answer(answerer);
    EXPECT_EQ(boxes.Conferma("Procedere ?", c.defaultOk), c.expected);
  }
}

TEST_F(MessageBoxesTest, LineBreaksAndCallsFromAnotherThread) {
  BoxAnswerer answerer({"btnCancel"});
  bool answer = true;
  std::thread worker([&] { answer = boxes.Conferma("riga uno\r\nriga due", true); });
  ASSERT_TRUE(WaitFor([&] { return !answerer.seen().empty(); }));
  worker.join();
  EXPECT_FALSE(answer);
  EXPECT_EQ(answerer.seen()[0].text, "riga uno\nriga due");
}

}  // namespace
}  // namespace tessar::testing
