#pragma once
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/tessar_startup.h"
#include "core/crypto/password_cipher.h"
#include "core/util/termination.h"
#include "gui/base_window.h"
#include "gui/main_window.h"
#include "gui/window_context.h"
#include "support/portal_sim.h"
#include "support/program_sandbox.h"
#include "support/run_fixture.h"
#include "support/temp_dir.h"
#include "support/temporary_environment.h"
#include "tessar/version_info.h"

namespace tessar::testing {

// Keeps the event loop turning until the condition holds or the time runs out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Answers the modal boxes as they appear, in order, with the named button
// ("btnOK", "btnCancel"); records what each box said.
class BoxAnswerer {
 public:
  struct Seen {
    std::string title, text, defaultButton;
    QMessageBox::Icon icon;
    // Each button's text and accessible name, in the box's order.
    std::vector<std::pair<std::string, std::string>> buttons;
  };

  explicit BoxAnswerer(std::vector<std::string> answers = {}) : answers_(std::move(answers)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  void Then(std::string answer) { answers_.push_back(std::move(answer)); }
  const std::vector<Seen>& seen() const { return seen_; }
  // A key instead of a click for the next box (Qt::Key_Return, Qt::Key_Escape).
  void ThenKey(int key) { answers_.push_back("key:" + std::to_string(key)); }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Boxes live on the stack of the code that shows them: one may reuse the
    // address of the last, so the box itself carries the mark.
    if (!box || box->property("answered").toBool() || !box->isVisible()) return;
    box->setProperty("answered", true);
    Seen s{box->windowTitle().toStdString(),
           box->text().toStdString(),
           box->defaultButton() ? box->defaultButton()->objectName().toStdString() : std::string(),
           box->icon(),
           {}};
    for (QAbstractButton* b : box->buttons()) {
      const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
      s.buttons.emplace_back(b->text().toStdString(),
                             a ? a->text(QAccessible::Name).toStdString() : std::string());
    }
    seen_.push_back(s);
    const std::string answer = next_ < answers_.size() ? answers_[next_++] : "btnOK";
    QPointer<QMessageBox> target = box;
    QTimer::singleShot(0, box, [target, answer] {
      if (!target) return;
      if (answer.rfind("key:", 0) == 0) {
        const int key = std::stoi(answer.substr(4));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target->focusWidget() ? target->focusWidget() : target.data(), &press);
        return;
      }
      if (auto* b = target->findChild<QAbstractButton*>(QString::fromStdString(answer))) b->click();
    });
  }

  QTimer timer_;
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  std::vector<Seen> seen_;
};

// A started data module and its main window on real files in a temporary
// folder.
class WindowTest : public TempDirTest {
 protected:
  void SetUp() override {
    env.Set("XDG_DATA_HOME", tmp.str("data"));
    env.Set("XDG_CONFIG_HOME", tmp.str("config"));
    env.Set("TESSAR_COMMON_APPDATA", tmp.str("common"));
    for (const char* d : {"bin", "lock", "in", "save", "common"})
      std::filesystem::create_directories(tmp.path() / d);
    ClearTerminationRequest();
  }

  void TearDown() override {
    window.reset();
    context.dm = nullptr;
    if (dm) dm->Close();
    dm.reset();
  }

  std::string Input() const { return tmp.str("in/timbrature.txt"); }

  std::string WriteInput(int lines = 2) {
    std::string text;
    for (int i = 0; i < lines; ++i)
      text += "000" + std::to_string(i + 1) + " 1 20240115 0800 000123456789 ingresso\r\n";
    return tmp.write("in/timbrature.txt", text);
  }

  static std::string UrlOf(const PortalSim& sim) {
    return "127.0.0.1:" + std::to_string(sim.port()) + "/WOLDERAN";
  }

  // A configuration stamped with this program's version.
  std::string WriteConfiguration(const std::string& url, const std::string& parameters = {},
                                 const std::string& system = {}, const std::string& conversion = {}) {
    return tmp.write("tessar.ini", std::string("[programma]\r\nnome=TESSAR\r\nversione=") +
                                       version::FileVersion + "\r\n[parameters]\r\nurl=" + url +
                                       "\r\nusername=demo\r\nbackup_path=" + tmp.str("save", true) +
                                       "\r\nfilename=" + Input() + "\r\n" + parameters + "\r\n[system]\r\n" +
                                       system + "\r\n[conversion]\r\n" + conversion + "\r\n");
  }

  // Starts the data module with these arguments and opens the main window;
  // the test fails when start-up stops.
  void Open(std::vector<std::string> args, std::optional<bool> capture = false) {
    Start(std::move(args), capture);
    if (::testing::Test::HasFatalFailure()) return;
    window = std::make_unique<MainWindow>(*dm, context);
    window->show();
    ASSERT_TRUE(WaitFor([&] { return window->Activated(); }));
  }

  // Starts the data module with these arguments, without a window.
  void Start(std::vector<std::string> args, std::optional<bool> capture = false) {
    Services::Options o = sandbox.Options(std::move(args));
    o.captureMode = capture;
    dm = std::make_unique<TessarStartup>(std::move(o), sandbox.LockFolder());
    dm->ConfigurationDialog = [](const std::string&) { return std::nullopt; };
    ASSERT_TRUE(dm->Start());
    context.dm = dm.get();
  }

  template <typename T>
  T* Find(const char* name) const {
    T* w = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  TemporaryEnvironment env;
  ProgramSandbox sandbox{tmp.path()};
  // What the windows share; the tests set its hooks.
  WindowContext context;
  std::unique_ptr<TessarStartup> dm;
  std::unique_ptr<MainWindow> window;
};

}  // namespace tessar::testing
