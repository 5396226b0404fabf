#include "core/i18n/message_catalogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/settings/user_store.h"
#include "core/ui/user_messages.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace tessar {
namespace {

// The per-user key that NewCatalogue's callback and SavedLanguage open before reading or writing
// the localization value.
constexpr const char* kApplicationKey = "\\SOFTWARE\\Vestrando\\tessar\\{default}";

class MessageCatalogueTest : public testing::TempDirTest {
 protected:
  MessageCatalogueTest() : store(tmp.str("registry")) {
    std::filesystem::create_directories(tmp.path() / "bin");
  }

  // Each catalogue reaches the store only through the callback, which opens the key first, so the
  // store is always positioned on the application key when the catalogue writes.
  std::unique_ptr<MessageCatalogue> NewCatalogue(bool capture = false) {
    return std::make_unique<MessageCatalogue>(
        tmp.str("bin", true), capture,
        [this]() -> UserStore& {
          store.OpenKey(kApplicationKey, true);
          return store;
        },
        messages);
  }
  std::string Lingua(const std::string& name, const std::string& content) {
    return tmp.write("lng/" + name + ".ini", content);
  }
  std::string SavedLanguage() {
    store.OpenKey(kApplicationKey, true);
    return store.ReadString("localization", "language", "<none>");
  }

  UserStore store;
  testing::RecordingMessages messages;
};

struct EscapeCase {
  const char* plain;
  const char* stored;
};

// Leading or trailing blanks, including a leading tab, make the whole text quoted. CRLF, a lone CR
// and a lone LF each become the two characters \n, and a tab becomes \t. A backslash is left as it
// is, so "C:\temp" is stored unchanged.
TEST(CodificaTestoIni, EscapesBlanksLineBreaksAndTabs) {
  const EscapeCase cases[] = {
      {"Benvenuto", "Benvenuto"},
      {"  Benvenuto  ", "\"  Benvenuto  \""},
      {"a\r\nb", "a\\nb"},
      {"a\rb\nc", "a\\nb\\nc"},
      {"col1\tcol2", "col1\\tcol2"},
      {"\tx", "\"\\tx\""},
      {"", ""},
      {"C:\\temp", "C:\\temp"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageCatalogue::CodificaTestoIni(c.plain), c.stored) << c.plain;
}

// One surrounding pair of quotes is removed, and a lone quote or an empty pair gives an empty
// text, while an unpaired leading quote is kept. Because backslashes are not escaped on writing, a
// stored path containing \t reads back with a tab.
TEST(DecodificaTestoIni, UndoesQuotesAndEscapes) {
  const EscapeCase cases[] = {
      {"  Benvenuto  ", "\"  Benvenuto  \""},
      {"a\r\nb\tc", "a\\nb\\tc"},
      {"", "\""},
      {"", "\"\""},
      {"\"x", "\"x"},
      {"C:\\dir\\x", "C:\\dir\\x"},
      {"C:\temp", "C:\\temp"},  // "\\t" inside a stored path reads as a TAB
      {"\\\r\n", "\\\\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageCatalogue::DecodificaTestoIni(c.stored), c.plain) << c.stored;
  // Round trips hold only for texts with no backslash.
  for (const char* text : {"  a b  ", "l1\r\nl2", "t\tt", "\"half"})
    EXPECT_EQ(MessageCatalogue::DecodificaTestoIni(MessageCatalogue::CodificaTestoIni(text)), text);
}

struct LookupCase {
  const char* unit;
  const char* id;
  const char* expected;
};

// Section and key names match regardless of letter case: "[MESSAGES]" and "DM_UTIL.MSG09" answer a
// lookup of dm_util, msg09. Before any language is active the lookup gives an empty text, not the
// default.
TEST_F(MessageCatalogueTest, LookupsTranslateOrFallBack) {
  Lingua("English",
         "[MESSAGES]\r\n"
         "DM_UTIL.MSG09=Another instance is running.\r\n"
         "app.titolo=\"  Welcome  \"\r\n"
         "app.lines=one\\ntwo\\tend\r\n"
         "app.empty=\r\n"
         "app.quotes=\"\"\r\n");
  auto cat = NewCatalogue();
  EXPECT_EQ(cat->Messaggio("dm_util", "msg09", "x"), "");  // no language active
  cat->ImpostaLingua("English");
  // An empty value and an empty quoted pair both fall back to the default, like a missing key; \n
  // decodes to CRLF.
  const LookupCase cases[] = {
      {"dm_util", "msg09", "Another instance is running."},
      {"app", "titolo", "  Welcome  "},
      {"app", "lines", "one\r\ntwo\tend"},
      {"app", "empty", "default"},
      {"app", "quotes", "default"},
      {"app", "missing", "default"},
  };
  for (const auto& c : cases) EXPECT_EQ(cat->Messaggio(c.unit, c.id, "default"), c.expected) << c.id;
  // A lookup in a section the file lacks gives the caller's default "d".
  EXPECT_EQ(cat->LeggiTesto("other", "app", "titolo", false, "d"), "d");
}

// The file's bytes are Windows-1252 and the lookup returns them as UTF-8 text.
TEST_F(MessageCatalogueTest, Windows1252LanguageFile) {
  Lingua("Deutsch",
         "[messages]\r\napp.titolo=Gr\xfc\xdf"
         "e\r\n");
  auto cat = NewCatalogue();
  cat->ImpostaLingua("Deutsch");
  EXPECT_EQ(cat->Messaggio("app", "titolo", ""), "Grüße");
}

// Only regular files ending in .ini count: readme.txt and a folder named old.ini are left out.
// Capture mode adds Italiano even when no such file exists.
TEST_F(MessageCatalogueTest, LanguageList) {
  Lingua("English", "");
  Lingua("Deutsch", "");
  tmp.write("lng/readme.txt", "");
  std::filesystem::create_directories(tmp.path() / "lng/old.ini");
  auto cat = NewCatalogue();
  auto list = cat->ElencoLingue();
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Deutsch", "English"}));

  auto capture = NewCatalogue(true);
  list = capture->ElencoLingue();
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"Deutsch", "English", "Italiano"}));

  // Once a file named ITALIANO.ini exists, the capture-mode Italiano entry is not added under that
  // spelling.
  Lingua("ITALIANO", "");
  auto again = NewCatalogue(true);
  EXPECT_EQ(std::count(again->ElencoLingue().begin(), again->ElencoLingue().end(), "Italiano"), 0);
}

// The name offered is the name opened, whatever the extension's letter case.
TEST_F(MessageCatalogueTest, UpperCaseExtensionIsListedAndOpened) {
  // The listed name drops the extension whatever its letter case, and LanguageFile gives back the
  // path as it lies on disk.
  for (const char* file : {"Deutsch.INI", "Deutsch.Ini"}) {
    std::filesystem::remove_all(tmp.path() / "lng");
    tmp.write(std::string("lng/") + file, "[messages]\r\napp.titolo=Titel\r\n");
    auto cat = NewCatalogue();
    EXPECT_EQ(cat->ElencoLingue(), std::vector<std::string>{"Deutsch"}) << file;
    cat->ImpostaLingua("Deutsch");
    EXPECT_EQ(cat->Messaggio("app", "titolo", "Titolo"), "Titel") << file;
    EXPECT_EQ(cat->LanguageFile("Deutsch"), tmp.str(std::string("lng/") + file)) << file;
  }
}

// With no lng folder the list is empty and the saved language falls back to Italiano.
TEST_F(MessageCatalogueTest, MissingLanguageFolder) {
  auto cat = NewCatalogue();
  EXPECT_TRUE(cat->ElencoLingue().empty());
  EXPECT_EQ(cat->LinguaSalvata(), "Italiano");
  EXPECT_EQ(NewCatalogue(true)->ElencoLingue(), std::vector<std::string>{"Italiano"});
}

struct SavedCase {
  const char* saved;
  const char* expected;
};

// The saved name is kept only when a file of exactly that spelling exists, so "english" and an
// unknown name both fall back to Italiano.
TEST_F(MessageCatalogueTest, SavedLanguageMustMatchAFileExactly) {
  Lingua("English", "");
  const SavedCase cases[] = {{"English", "English"}, {"english", "Italiano"}, {"Klingon", "Italiano"}};
  for (const auto& c : cases) {
    store.OpenKey(kApplicationKey, true);
    store.WriteString("localization", "language", c.saved);
    EXPECT_EQ(NewCatalogue()->LinguaSalvata(), c.expected) << c.saved;
  }
}

// The first activation opens lng/English.ini and stores the choice. Deleting the stored value and
// activating the same language again shows that a repeat writes nothing.
TEST_F(MessageCatalogueTest, FirstActivationOpensTheFileAndSavesTheChoice) {
  Lingua("English", "[messages]\r\napp.titolo=Title\r\n");
  auto cat = NewCatalogue();
  cat->ImpostaLingua("English");
  EXPECT_EQ(cat->Lingua(), "English");
  EXPECT_EQ(SavedLanguage(), "English");
  ASSERT_NE(cat->IniLingua(), nullptr);
  EXPECT_EQ(cat->IniLingua()->FileName(), tmp.str("lng/English.ini"));

  // The same language again writes nothing.
  store.OpenKey(kApplicationKey, true);
  store.DeleteKey("localization", "language");
  cat->ImpostaLingua("English");
  EXPECT_EQ(SavedLanguage(), "<none>");
}

// Once a language is active and a main window is registered through its exists and close
// callbacks, a change is stored, a warning is shown once and the window is closed. The active
// language stays Italiano until the next start.
TEST_F(MessageCatalogueTest, ChangeWhileRunningClosesTheMainWindow) {
  auto cat = NewCatalogue();
  cat->ImpostaLingua("Italiano");
  int closed = 0;
  bool exists = true;
  cat->SetMainWindow({[&] { return exists; }, [&] { ++closed; }});
  cat->ImpostaLingua("English");
  EXPECT_EQ(SavedLanguage(), "English");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "E' stata cambiata la lingua dell'applicazione.\r\n"
            "Il programma verrà chiuso per attivare la nuova configurazione.");
  EXPECT_EQ(messages.shown[0].flags, UserMessages::MB_ICONWARNING);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(cat->Lingua(), "Italiano");

  // With the window reported gone, the change is only stored: no message, no close.
  exists = false;
  cat->ImpostaLingua("Deutsch");
  EXPECT_EQ(SavedLanguage(), "Deutsch");
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(cat->Lingua(), "Italiano");
}

// In capture mode a lookup returns the default and records it, encoded. PreparaMessaggi records
// the dm_util table, msg06 apart, yet the file appears only after Close.
TEST_F(MessageCatalogueTest, CaptureModeWritesTheItalianTemplate) {
  const std::string file = tmp.str("lng/Italiano.ini");
  {
    auto cat = NewCatalogue(true);
    cat->ImpostaLingua("Italiano");
    EXPECT_EQ(cat->Messaggio("app", "titolo", "  Titolo\r\nriga  "), "  Titolo\r\nriga  ");
    cat->PreparaMessaggi();
    EXPECT_FALSE(std::filesystem::exists(file));
    cat->Close();
  }
  const std::string text = tmp.read("lng/Italiano.ini");
  EXPECT_NE(text.find("[messages]\r\napp.titolo=\"  Titolo\\nriga  \"\r\n"), std::string::npos) << text;
  for (const char* id : {"msg01", "msg02", "msg03", "msg04", "msg05", "msg07", "msg08", "msg09", "msg10",
                         "msg11", "msg12", "msg13"})
    EXPECT_NE(text.find(std::string("dm_util.") + id + "="), std::string::npos) << id;
  EXPECT_EQ(text.find("dm_util.msg06"), std::string::npos);
  EXPECT_NE(text.find("dm_util.msg02=[ListaDirectory]\\npercorso\\n%s\\nnon trovato o non valido."),
            std::string::npos);

  // A second run that records nothing new leaves the file untouched.
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
  {
    // This catalogue is only destroyed, not closed, and nothing it records is new, so the file's
    // modification time must stay unchanged.
    auto cat = NewCatalogue(true);
    cat->ImpostaLingua("Italiano");
    cat->Messaggio("app", "titolo", "  Titolo\r\nriga  ");
    cat->PreparaMessaggi();
  }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

// The run looks messages up from its worker thread while the window's thread
// looks up and translates its own: in capture mode every lookup writes.
TEST_F(MessageCatalogueTest, LookupsAndCaptureFromSeveralThreads) {
  Lingua("Italiano", "[messages]\r\nshared.tradotto=testo tradotto\r\n");
  auto cat = NewCatalogue(true);
  cat->ImpostaLingua("Italiano");
  constexpr int kThreads = 6;
  constexpr int kLookups = 300;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLookups; ++i) {
        const std::string id = "t" + std::to_string(t) + "_" + std::to_string(i);
        if (cat->Messaggio("run", id, "testo " + id) != "testo " + id) ++wrong;
        if (cat->Messaggio("shared", "tradotto", "predefinito") != "predefinito") ++wrong;
        if (i % 50 == 0) {
          MemoryComponent form("TfMain", "fMain", {"TForm"});
          form.Add("TButton", "btn" + id, {"TControl"}).Testo("Caption", "Avvia");
          cat->TraduciForm(form);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  cat->Close();

  const IniFile written(tmp.str("lng/Italiano.ini"));
  EXPECT_EQ(written.ReadSection("messages").size(), std::size_t{kThreads * kLookups + 1});
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLookups; ++i) {
      const std::string id = "t" + std::to_string(t) + "_" + std::to_string(i);
      ASSERT_EQ(written.ReadString("messages", "run." + id, ""), "testo " + id);
    }
  EXPECT_EQ(written.ReadSection("fMain").size(), std::size_t{kThreads * (kLookups / 50)});
}

// Nothing is recorded and the file is left byte for byte as written when capture mode is on with
// English, or off with Italiano.
TEST_F(MessageCatalogueTest, CaptureOnlyWithItalianAndCaptureMode) {
  Lingua("English", "[messages]\r\n");
  Lingua("Italiano", "[messages]\r\n");
  const std::pair<bool, const char*> cases[] = {{true, "English"}, {false, "Italiano"}};
  for (const auto& [capture, language] : cases) {
    {
      auto cat = NewCatalogue(capture);
      cat->ImpostaLingua(language);
      cat->Messaggio("app", "nuovo", "testo");
      EXPECT_FALSE(cat->IniLingua()->Modificato()) << language;
    }
    EXPECT_EQ(tmp.read(std::string("lng/") + language + ".ini"), "[messages]\r\n") << language;
  }
}

}  // namespace
}  // namespace tessar
