// The texts of util's own errors follow the language a catalogue installed:
// the records' Italian until one does, the installed ones while it lives.
#include "core/util/record_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "core/util/message_table_file.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

// Texts installed for the test's length, as a catalogue would.
class Installed {
 public:
  explicit Installed(InstalledTexts texts) { InstallRecordTexts(this, std::move(texts)); }
  ~Installed() { RemoveRecordTexts(this); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

constexpr MessageRecord kRecord = file_messages::kWriteFile;
const std::string kKey = "file.msg06";

TEST(RecordText, ItalianUntilInstalledTheLatestPresentOnesAfter) {
  EXPECT_EQ(RecordText(kRecord), kRecord.def);
  {
    Installed older({{kKey, "older %s: %s"}});
    EXPECT_EQ(RecordText(kRecord), "older %s: %s");
    {
      Installed newer({{kKey, "newer %s: %s"}});
      EXPECT_EQ(RecordText(kRecord), "newer %s: %s");
    }
    EXPECT_EQ(RecordText(kRecord), "older %s: %s") << "the older catalogue's texts come back";
  }
  EXPECT_EQ(RecordText(kRecord), kRecord.def);

  // An empty text never blanks a message, and a record left out keeps its Italian.
  Installed sparse({{kKey, ""}});
  EXPECT_EQ(RecordText(kRecord), kRecord.def);
  EXPECT_EQ(RecordText(file_messages::kReadFile), file_messages::kReadFile.def);
}

// The errors of real file operations come out in the installed language;
// the system's reason stays as the system gives it.
TEST(RecordText, FileErrorsOfTheHelpersAreInTheInstalledLanguage) {
  testing::TempDir tmp;
  const std::string notAFolder = tmp.write("plain.txt", "x");
  const std::string folder = tmp.str("folder");
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    std::function<void()> operation;
    std::string english;
    std::string italian;
  } cases[] = {
      {"write below a file", [&] { WriteFileAtomic(notAFolder + "/x.ini", "a=b\r\n"); },
       "cannot write the file \"" + notAFolder + "/x.ini\": Not a directory (errno=20)",
       "impossibile scrivere il file \"" + notAFolder + "/x.ini\": Not a directory (errno=20)"},
      {"read a folder", [&] { ReadWholeFile(folder); },
       "cannot read the file \"" + folder + "\": Is a directory (errno=21)",
       "impossibile leggere il file \"" + folder + "\": Is a directory (errno=21)"},
  };
  const auto message = [](const std::function<void()>& operation) {
    try {
      operation();
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      Installed english(
          {{kKey, "cannot write the file \"%s\": %s"}, {"file.msg01", "cannot read the file \"%s\": %s"}});
      EXPECT_EQ(message(c.operation), c.english);
    }
    EXPECT_EQ(message(c.operation), c.italian);
  }
}

}  // namespace
}  // namespace tessar
