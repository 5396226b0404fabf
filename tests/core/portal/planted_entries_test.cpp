// Whole runs against the real simulator after another account, one that can
// write into the save folder or the transactions file's folder, planted
// links and pipes where the run reads and writes: what a link points at is
// never read, emptied, replaced or sent, a pipe is never opened (so nothing
// waits on it), and the run's own files take their names back as regular
// files. Every file the run creates follows the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/portal/portal_client.h"
#include "support/portal_sim.h"
#include "support/real_faults.h"
#include "support/run_fixture.h"

namespace tessar::testing {
namespace {

namespace fs = std::filesystem;
using Step = DeliveryHooks::Step;

bool IsRegular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// One installation in a folder of its own: configuration file, save folder,
// transactions file's folder, and a folder "outside" for what links point at.
struct Scene {
  Scene() {
    ClearProxyVariables();
    fs::create_directories(tmp.path() / "save/queue");
    fs::create_directories(tmp.path() / "save/logs");
    fs::create_directories(tmp.path() / "outside");
  }

  int Run(const PortalSim& sim, DeliveryHooks hooks = {}) { return h.TransmitTo(sim, std::move(hooks)); }

  // A queue file left by an earlier run; its content.
  std::string Queue(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "save/queue/20251211090000000!%05d!TESSAR", i);
    const std::string content = "0001234" + std::to_string(i) + " 2403150730E12100\r\n";
    tmp.write(name, content);
    return content;
  }
  std::string QueuePath(int i) const {
    char name[64];
    std::snprintf(name, sizeof name, "save/queue/20251211090000000!%05d!TESSAR", i);
    return tmp.str(name);
  }

  // A file only its owner may read, outside the folders the run uses.
  std::string Outside(const std::string& name, const std::string& content) const {
    const std::string path = tmp.write("outside/" + name, content);
    ::chmod(path.c_str(), 0600);
    return path;
  }

  std::string LogText() const {
    std::string all;
    for (const std::string& line : h.log.Lines()) all += line + "\n";
    return all;
  }

  TempDir tmp;
  RunHarness h{tmp};
};

std::vector<std::string> ReceivedContents(const PortalSim& sim) {
  std::vector<std::string> out;
  for (const std::string& name : sim.StoredNames()) out.push_back(sim.Stored(name));
  return out;
}

// A pipe planted at name by another account.
void PlantPipe(const std::string& name) {
  ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
  (void)::lchown(name.c_str(), 65534, 65534);
}

// The folders' writability probe: whatever stands at its name is left as
// it is. A link there to a queued file or to the configuration file used to
// empty it (and the emptied file was delivered); a pipe there held the run
// for ever, and the single-instance lock with it.
TEST(PlantedEntriesTest, ProbeNameHoldingALinkOrAPipeIsNeverOpened) {
  enum class Kind { LinkToQueuedFile, LinkToConfiguration, Pipe };
  const struct {
    const char* name;
    Kind kind;
  } kinds[] = {{"link to a queued file", Kind::LinkToQueuedFile},
               {"link to the configuration file", Kind::LinkToConfiguration},
               {"pipe", Kind::Pipe}};
  for (const char* folder : {"save", "in"}) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(folder) + ": " + k.name);
      Scene s;
      PortalSim sim;
      ASSERT_EQ(s.Run(sim), 0) << "the first run writes the configuration file";
      const std::string configuration = s.tmp.read("tessar.ini");
      ASSERT_FALSE(configuration.empty());
      const std::vector<std::string> queued = {s.Queue(0), s.Queue(1)};

      const std::string probe = s.tmp.str(folder) + "/$$TEST$$.$$$";
      const std::string target = k.kind == Kind::LinkToQueuedFile ? s.QueuePath(0) : s.tmp.str("tessar.ini");
      std::unique_ptr<PipeReader> reader;
      std::unique_ptr<OpenWatch> watch;
      if (k.kind == Kind::Pipe) {
        PlantPipe(probe);
        reader = std::make_unique<PipeReader>(probe);
        watch = std::make_unique<OpenWatch>(probe);
        ASSERT_TRUE(reader->Open() && watch->Active());
      } else {
        PlantLink(target, probe);
      }

      EXPECT_EQ(s.Run(sim), 1);
      EXPECT_EQ(ReceivedContents(sim), queued) << "each file whole";
      EXPECT_EQ(s.tmp.read("tessar.ini"), configuration);
      if (k.kind == Kind::Pipe) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(probe)));
        EXPECT_FALSE(watch->Opened());
      } else {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(probe)));
        if (fs::is_symlink(fs::symlink_status(probe))) {
          EXPECT_EQ(fs::read_symlink(probe), target);
        }
      }
    }
  }
}

// The run's own files in the save folder: a link or a pipe planted at one
// of their names is replaced by the run's regular file. The file a link
// points at (here one only its owner may read) is never written, and a pipe
// is never opened. The copy of the answer is the portal's text: written
// through a link, it would let the portal choose a file's content.
TEST(PlantedEntriesTest, RunOutputsReplaceLinksAndPipesAtTheirNames) {
  const char* names[] = {"lastlog.txt", "lastrun.json", "logs/last-request.xml", "logs/last-response.xml",
                         "logs/RUN-log.txt"};
  for (const char* name : names) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(std::string(name) + (pipe ? ": pipe" : ": link"));
      Scene s;
      s.tmp.write("in/timbrature.txt", "00012345 2403150730E12001\n00012345 2403150731E12002\n");
      const std::string target = s.Outside("target.txt", "untouched\n");
      PortalSim sim;
      std::string path;
      std::unique_ptr<OpenWatch> watch;
      // Planted when the run's own queue file comes up, whose name begins
      // with the run's timestamp, as the per-run log's does.
      DeliveryHooks hooks;
      hooks.step = [&](Step step, const std::string& queueName) {
        if (step != Step::Turn || !path.empty()) return;
        std::string relative = name;
        if (const auto at = relative.find("RUN"); at != std::string::npos)
          relative.replace(at, 3, queueName.substr(0, queueName.find('!')));
        path = s.tmp.str("save/" + relative);
        if (pipe) {
          PlantPipe(path);
          watch = std::make_unique<OpenWatch>(path);
          ASSERT_TRUE(watch->Active());
        } else {
          PlantLink(target, path);
        }
      };

      EXPECT_EQ(s.Run(sim, hooks), 1) << s.LogText();
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(ReceivedContents(sim).size(), 1u);
      EXPECT_EQ(ReadFile(target), "untouched\n");
      EXPECT_TRUE(IsRegular(path)) << "the run's file at its name";
      if (IsRegular(path)) {
        EXPECT_FALSE(ReadFile(path).empty());
      }
      if (watch) {
        EXPECT_FALSE(watch->Opened());
      }
    }
  }
}

// A link of another account in place of one of the run's folders would have
// the run send the files of a folder of that account's choosing, or write
// and move its files there: it is replaced by a folder of the run's own,
// and what it pointed at is left as it was. (A link of root, the
// administrator's, is followed: DeliveryCrashTest puts backup on another
// file system so.)
TEST(PlantedEntriesTest, RunFolderThatIsALinkOfAnotherAccountIsReplacedByAFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another account";
  for (const char* folder : {"queue", "logs", "backup", "backup-orig"}) {
    SCOPED_TRACE(folder);
    Scene s;
    s.tmp.write("in/timbrature.txt", "00012345 2403150730E12001\n");
    const std::string decoy = "20250101000000000!00000!TESSAR";
    const std::string decoyPath = s.Outside(decoy, "segreto\r\n");
    fs::remove_all(s.tmp.path() / "save" / folder);
    ASSERT_TRUE(PlantLink(s.tmp.str("outside"), s.tmp.str("save/") + folder));
    PortalSim sim;
    EXPECT_EQ(s.Run(sim), 1) << s.LogText();
    EXPECT_EQ(ReceivedContents(sim), std::vector<std::string>{"00012345 2403150730E12001\r\n"});
    EXPECT_EQ(ListDir(s.tmp.path() / "outside"), std::vector<std::string>{decoy});
    if (fs::exists(decoyPath)) {
      EXPECT_EQ(ReadFile(decoyPath), "segreto\r\n");
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(s.tmp.path() / "save" / folder)));
  }
}

// Under umask 077 no file the run creates can be read by group or others;
// under 022 the modes are the usual ones. The configuration file holds the
// password: 0600 under any umask.
TEST(FileModesTest, UmaskHoldsForEveryFileTheRunCreates) {
  const struct {
    mode_t umask;
    mode_t output;  // logs, summary, copies of the exchange, queue and backup files
  } cases[] = {{077, 0600}, {022, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE("umask " + std::to_string(c.umask));
    Scene s;
    const ScopedUmask umask(c.umask);
    // The transactions file as its writer left it under the same umask; the
    // run moves it, it does not create it.
    s.tmp.write("in/timbrature.txt", "00012345 2403150730E12001\n00012345 2403150731E12002\n");
    ::chmod(s.tmp.str("in/timbrature.txt").c_str(), 0666 & ~c.umask);
    PortalSim sim({"--refuse-call", "2"});
    s.Queue(0);
    ::chmod(s.QueuePath(0).c_str(), 0666 & ~c.umask);
    EXPECT_EQ(s.Run(sim), 2) << s.LogText();

    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(s.tmp.path())) {
      if (!e.is_regular_file()) continue;
      ++files;
      struct stat st {};
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      const bool secret = e.path().filename() == "tessar.ini";
      const std::string relative = fs::relative(e.path(), s.tmp.path()).string();
      EXPECT_EQ(st.st_mode & 07777, secret ? 0600u : c.output) << relative;
    }
    // Configuration, summary, last log, per-run log, both copies of the
    // exchange, the delivered file, the refused queue file, the original.
    EXPECT_EQ(files, 9);
  }
}

}  // namespace
}  // namespace tessar::testing
