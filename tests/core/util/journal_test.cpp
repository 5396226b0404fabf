#include "core/util/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tessar {
namespace {

TEST(JournalTest, EveryLineGetsThePrefix) {
  const struct {
    const char* text;
    LogSeverity severity;
    const char* expected;
  } cases[] = {
      {"ERRORE: x", LogSeverity::Error, "<3>ERRORE: x"},
      {"ATTENZIONE", LogSeverity::Warning, "<4>ATTENZIONE"},
      {"", LogSeverity::Info, "<6>"},
      // Each line of a message keeps the priority; the last line end adds no empty line.
      {"a\r\nb\rc\nd\n", LogSeverity::Error, "<3>a\n<3>b\n<3>c\n<3>d\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithSyslogPrefix(c.text, c.severity), c.expected) << c.text;
}

// JOURNAL_STREAM names a stream by device and inode: only that one counts.
TEST(JournalTest, StreamIsTheOneJournalStreamNames) {
  const char* old = std::getenv("JOURNAL_STREAM");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  int journal[2], other[2];
  ASSERT_EQ(::pipe(journal), 0);
  ASSERT_EQ(::pipe(other), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(journal[1], &st), 0);
  const std::string named = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);

  ::unsetenv("JOURNAL_STREAM");
  EXPECT_FALSE(IsJournalStream(journal[1]));
  for (const std::string& value :
       {named + "x", std::string(":"), std::to_string(st.st_dev), std::string("a:b")}) {
    ::setenv("JOURNAL_STREAM", value.c_str(), 1);
    EXPECT_FALSE(IsJournalStream(journal[1])) << value;
  }
  ::setenv("JOURNAL_STREAM", named.c_str(), 1);
  EXPECT_TRUE(IsJournalStream(journal[1]));
  EXPECT_TRUE(IsJournalStream(journal[0])) << "both ends are the same pipe";
  EXPECT_FALSE(IsJournalStream(other[1]));
  EXPECT_FALSE(IsJournalStream(-1));

  if (saved) {
    ::setenv("JOURNAL_STREAM", saved->c_str(), 1);
  } else {
    ::unsetenv("JOURNAL_STREAM");
  }
  for (int fd : {journal[0], journal[1], other[0], other[1]}) ::close(fd);
}

}  // namespace
}  // namespace tessar
