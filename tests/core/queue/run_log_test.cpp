#include "core/queue/run_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.h"

namespace tessar::testing {
namespace {

class TranslatedPrefix : public Messages {
 public:
  std::string Messaggio(std::string_view unit, std::string_view id, std::string_view def) override {
    return unit == "TESSARfmMain" && id == "msg01" ? "ERROR:" : std::string(def);
  }
};

TEST(RunLogTest, TheFourLineForms) {
  DefaultMessages m;
  RunLog log(m);
  log.LogLine("semplice", false);
  log.LogLine("", false);
  log.LogLine("con ora", true);
  log.LogError("guasto");
  log.LogSetting("URL", "http://h/");
  const auto l = log.Lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0], "semplice");
  EXPECT_EQ(l[1], "");
  const std::string ts = R"(\d{2}/\d{2}/\d{4};\d{2}:\d{2}:\d{2}\.\d{3} : )";
  EXPECT_TRUE(std::regex_match(l[2], std::regex(ts + "con ora"))) << l[2];
  EXPECT_TRUE(std::regex_match(l[3], std::regex(ts + "ERRORE: guasto"))) << l[3];
  EXPECT_EQ(l[4], ":                  URL = http://h/");
}

TEST(RunLogTest, SettingLabelsArePaddedOrCutToTwentyCharacters) {
  const struct {
    std::string label;
    std::string expected;
  } cases[] = {
      {"12345", ":                12345 = v"},
      {"1234567890123456789012345", ": 12345678901234567890 = v"},
      {"percorso salvataggio", ": percorso salvataggio = v"},
      // Characters a person reads, not bytes.
      {"città", ":                città = v"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunLog::SettingLine(c.label, "v"), c.expected) << c.label;
}

TEST(RunLogTest, ErrorPrefixFollowsTheLanguageAtEachCall) {
  TranslatedPrefix m;
  RunLog log(m);
  log.LogError("x");
  EXPECT_NE(log.Lines()[0].find(" : ERROR: x"), std::string::npos);
}

TEST(RunLogTest, ObserversFollowLinesAndClears) {
  DefaultMessages m;
  RunLog log(m);
  std::vector<std::string> seen;
  int clears = 0;
  const int id = log.AddObserver(
      {[&](std::size_t i, const std::string& line) { seen.push_back(std::to_string(i) + ":" + line); },
       [&] { ++clears; }});
  log.LogLine("a", false);
  log.Clear();
  log.LogLine("b", false);
  log.RemoveObserver(id);
  log.LogLine("c", false);
  EXPECT_EQ(seen, (std::vector<std::string>{"0:a", "0:b"}));
  EXPECT_EQ(clears, 1);
}

// An output that tells errors and warnings apart (the journal) learns each
// line's severity; the line itself is the same as without it.
TEST(RunLogTest, ObserversThatAskGetEachLinesSeverity) {
  DefaultMessages m;
  RunLog log(m);
  std::vector<std::pair<std::string, LogSeverity>> seen;
  std::vector<std::string> plain;
  RunLog::Observer withSeverity;
  withSeverity.lineWithSeverity = [&](std::size_t, const std::string& line, LogSeverity s) {
    seen.emplace_back(line, s);
  };
  log.AddObserver(std::move(withSeverity));
  log.AddObserver({[&](std::size_t, const std::string& line) { plain.push_back(line); }, nullptr});
  log.LogLine("riga", false);
  log.LogLine("attenzione", false, LogSeverity::Warning);
  log.LogError("guasto");
  log.LogSetting("url", "x");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("riga"), LogSeverity::Info));
  EXPECT_EQ(seen[1], std::make_pair(std::string("attenzione"), LogSeverity::Warning));
  EXPECT_EQ(seen[2].second, LogSeverity::Error);
  EXPECT_EQ(seen[3].second, LogSeverity::Info);
  std::vector<std::string> lines;
  for (const auto& [line, severity] : seen) lines.push_back(line);
  EXPECT_EQ(lines, plain);
  EXPECT_EQ(lines, log.Lines());
}

TEST(RunLogTest, SavedFileHoldsTheLinesWithCrLf) {
  TempDir tmp;
  DefaultMessages m;
  RunLog log(m);
  log.LogLine("uno", false);
  log.LogLine("", false);
  log.LogLine("tre", false);
  log.SaveToFile(tmp.str("log.txt"));
  EXPECT_EQ(tmp.read("log.txt"), "uno\r\n\r\ntre\r\n");
  EXPECT_THROW(log.SaveToFile(tmp.str("no/such/folder/log.txt")), std::exception);
}

// A fault text quoting the password, an address with its credentials: every
// writer hides them before any observer, the lines or a saved file see them.
TEST(RunLogTest, SecretsAreHiddenBeforeAnyObserverOrFileSeesThem) {
  TempDir tmp;
  DefaultMessages m;
  RunLog log(m);
  std::vector<std::string> seen;
  log.AddObserver({[&](std::size_t, const std::string& line) { seen.push_back(line); }, nullptr});
  log.LogLine("prima: segreto", false);
  SecretMask secrets;
  secrets.Add("segreto");
  secrets.Add("");
  log.SetSecrets(secrets);
  log.LogLine("credenziali non valide per mario/segreto", false);
  log.LogError("credenziali non valide per mario/segreto");
  log.LogSetting("URL", "https://mario:tappo@portale/servlet/");
  log.LogLine("segreto", true);

  const std::string ts = R"(\d{2}/\d{2}/\d{4};\d{2}:\d{2}:\d{2}\.\d{3} : )";
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 5u);
  // A line added before the secrets were known stays as it was.
  EXPECT_EQ(lines[0], "prima: segreto");
  EXPECT_EQ(lines[1], "credenziali non valide per mario/***");
  EXPECT_TRUE(
      std::regex_match(lines[2], std::regex(ts + "ERRORE: credenziali non valide per mario/\\*\\*\\*")))
      << lines[2];
  EXPECT_EQ(lines[3], ":                  URL = https://mario:***@portale/servlet/");
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(ts + "\\*\\*\\*"))) << lines[4];
  EXPECT_EQ(seen, lines);
  log.SaveToFile(tmp.str("log.txt"));
  std::string saved;
  for (const auto& line : lines) saved += line + "\r\n";
  EXPECT_EQ(tmp.read("log.txt"), saved);
  EXPECT_EQ(log.Mask("per mario/segreto"), "per mario/***");
}

// A password of one digit hides that digit in the writers' texts, never in
// the timestamp, the error prefix or a setting's label.
TEST(RunLogTest, AOneDigitSecretLeavesTheFixedPartsAlone) {
  DefaultMessages m;
  RunLog log(m);
  SecretMask secrets;
  secrets.Add("1");
  log.SetSecrets(secrets);
  log.LogLine("file 1 di 2", true);
  log.LogError("codice 1");
  log.LogSetting("IDSYSTEM", "01");
  const std::string ts = R"(\d{2}/\d{2}/\d{4};\d{2}:\d{2}:\d{2}\.\d{3} : )";
  const auto lines = log.Lines();
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(ts + "file \\*\\*\\* di 2"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(ts + "ERRORE: codice \\*\\*\\*"))) << lines[1];
  EXPECT_EQ(lines[2], ":             IDSYSTEM = 0***");
}

}  // namespace
}  // namespace tessar::testing
