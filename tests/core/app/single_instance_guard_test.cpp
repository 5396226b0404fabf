#include "core/app/single_instance_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/util/error.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

using testing::RecordingMessages;

TEST(NomeMutexApplicazione, LevelsAndBlanks) {
  DefaultMessages messages;
  std::string user, domain;
  ASSERT_TRUE(GetCurrentUserAndDomain(user, domain));
  EXPECT_FALSE(user.empty());
  EXPECT_FALSE(domain.empty());

  const struct {
    const char* product;
    const char* path;
    int level;
    std::string expected;
  } casi[] = {
      {"TESSAR", "/opt/tessar/bin/tessar", 0, "Global\\Vestrando,TESSAR"},
      {"TESSAR", "/opt/tessar/bin/Copia", 0, "Global\\Vestrando,TESSAR"},
      {"TESSAR", "/opt/tessar/bin/TESSAR.Bin", 1, "Global\\Vestrando,TESSAR,tessar.bin"},
      {"Il Mio Prodotto", "/opt/x", 0, "Global\\Vestrando,Il_Mio_Prodotto"},
      {"TESSAR", "/opt/una cartella/Mio Tessar", 1, "Global\\Vestrando,TESSAR,mio_tessar"},
      {"TESSAR", "/opt/tessar", 2, "Global\\Vestrando,TESSAR,tessar," + domain + "," + user},
      {"TESSAR", "/opt/tessar", 7, "Global\\Vestrando,TESSAR,tessar," + domain + "," + user},
  };
  for (const auto& c : casi)
    EXPECT_EQ(NomeMutexApplicazione(c.product, c.path, c.level, messages), c.expected)
        << c.path << " " << c.level;
}

class GuardiaTest : public testing::TempDirTest {
 protected:
  std::string Cartella() { return tmp.str(); }
  DefaultMessages messages;
  RecordingMessages ui;
};

TEST_F(GuardiaTest, SecondGuardOnTheSameNameIsRefusedUntilTheFirstEnds) {
  auto first = std::make_unique<SingleInstanceGuard>(messages, ui, Cartella());
  ASSERT_TRUE(first->TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
  EXPECT_EQ(first->NomeMutex(), "Global\\Vestrando,TESSAR");
  const std::string lock = first->LockPath(first->NomeMutex());
  EXPECT_EQ(lock, tmp.str("Global_Vestrando,TESSAR.lock"));
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u) << "every user must be able to take the lock";
  EXPECT_TRUE(first->TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar")) << "a holder may ask again";
  EXPECT_TRUE(ui.shown.empty());

  SingleInstanceGuard second(messages, ui, Cartella());
  EXPECT_TRUE(second.MutexEsistente("Global\\Vestrando,TESSAR"));
  // Another executable name does not matter at level 0.
  EXPECT_FALSE(second.TestUnicitaApplicazione(0, "TESSAR", "/altrove/copia"));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, RecordingMessages::Kind::Warning);
  EXPECT_EQ(ui.shown[0].text, "Una istanza dell'applicazione è già in esecuzione sulla macchina.");

  first.reset();
  EXPECT_TRUE(std::filesystem::exists(lock)) << "the lock file is never deleted";
  EXPECT_FALSE(second.MutexEsistente("Global\\Vestrando,TESSAR"));
  EXPECT_TRUE(second.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
}

// The lock file stays after its process ends; the next user of the machine
// must be able to take it, also in a sticky folder such as /run/lock.
TEST_F(GuardiaTest, LockFileLeftByAnotherUserIsTakenOver) {
  const std::string folder = tmp.str("sticky");
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  SingleInstanceGuard probe(messages, ui, folder);
  const std::string lock = probe.LockPath("Global\\Vestrando,TESSAR");
  testing::WriteFile(lock, "");
  ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
  if (::chown(lock.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give the file to another user here";

  SingleInstanceGuard guard(messages, ui, folder);
  EXPECT_TRUE(guard.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(probe.MutexEsistente("Global\\Vestrando,TESSAR"));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(GuardiaTest, LevelsScopeTheName) {
  SingleInstanceGuard a(messages, ui, Cartella());
  SingleInstanceGuard b(messages, ui, Cartella());
  SingleInstanceGuard c(messages, ui, Cartella());
  ASSERT_TRUE(a.TestUnicitaApplicazione(1, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(b.TestUnicitaApplicazione(1, "TESSAR", "/opt/copia"))
      << "another executable name runs at level 1";
  EXPECT_FALSE(c.TestUnicitaApplicazione(1, "TESSAR", "/altrove/TESSAR"));
  EXPECT_EQ(ui.shown.size(), 1u);
}

TEST_F(GuardiaTest, NegativeLevelTakesNoLock) {
  SingleInstanceGuard a(messages, ui, Cartella());
  SingleInstanceGuard b(messages, ui, Cartella());
  EXPECT_TRUE(a.TestUnicitaApplicazione(-1, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(b.TestUnicitaApplicazione(-1, "TESSAR", "/opt/tessar"));
  EXPECT_TRUE(a.NomeMutex().empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(GuardiaTest, LockThatCannotBeMadeRaisesMsg10) {
  SingleInstanceGuard a(messages, ui, tmp.str("manca"));
  try {
    a.TestUnicitaApplicazione(0, "TESSAR", "/opt/tessar");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "[dm_util.TestUnicitaApplicazione,CreateMutex] creazione oggetto Mutex \"Global\\Vestrando,TESSAR\" "
        "non riuscita. GetLastError=2");
  }
  EXPECT_TRUE(ui.shown.empty());
}

}  // namespace
}  // namespace tessar
