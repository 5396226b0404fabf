// The "Coda" tab's actions as the window runs them: the core's hold,
// release and resend on real folders, each attempt a line of the action log.
#include "core/operations/queue_tab_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_fixture.h"
#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> LogFields(const std::string& log) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

class QueueTabActionsTest : public TempDirTest {};

TEST_F(QueueTabActionsTest, MoveTheFilesAndLogEveryAttempt) {
  DefaultMessages m;
  const QueueFolders folders = QueueFoldersOf(tmp.str("save"));
  const std::string refused = "20250101080000000!00001!TESSAR";
  tmp.write("save/queue/" + refused, "a\r\n");
  tmp.write("save/queue/20250101080000000!00002!TESSAR", "b\r\n");
  tmp.write("save/backup/20241231-080000000-TESSAR+3", "c\r\n");

  const struct {
    const char* name;
    QueueTabAction action;
    std::string file;
    bool done;
    const char* action_name;
  } steps[] = {
      {"hold", QueueTabAction::Hold, refused, true, "hold"},
      {"held twice", QueueTabAction::Hold, refused, false, "hold"},
      {"release", QueueTabAction::Release, refused, true, "release"},
      {"resend", QueueTabAction::Resend, "20241231-080000000-TESSAR+3", true, "resend"},
      {"resend of a name from elsewhere", QueueTabAction::Resend, "../queue/" + refused, false, "resend"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const QueueTabActionOutcome out = RunQueueTabAction(folders, s.action, s.file, "TESSAR", m);
    EXPECT_EQ(out.result.done, s.done) << out.result.message;
    EXPECT_EQ(out.logProblem, "");
  }
  EXPECT_EQ(ListDir(tmp.path() / "save/hold"), std::vector<std::string>{});
  const auto queued = ListDir(tmp.path() / "save/queue");
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0], refused);
  // The copy goes last, under a queue name with the backup's segment number.
  EXPECT_NE(queued[2].find("!00003!TESSAR"), std::string::npos) << queued[2];
  EXPECT_EQ(tmp.read("save/queue/" + queued[2]), "c\r\n");

  const auto log = LogFields(tmp.read("save/queue-actions.log"));
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    ASSERT_EQ(log[i].size(), 5u) << i;
    EXPECT_EQ(log[i][2], steps[i].action_name) << i;
    EXPECT_EQ(log[i][3], steps[i].file) << i;
    EXPECT_EQ(log[i][4].rfind(steps[i].done ? "done" : "refused: ", 0), 0u) << log[i][4];
  }
  EXPECT_EQ(log[3][4], "done " + queued[2]);
}

}  // namespace
}  // namespace tessar::testing
