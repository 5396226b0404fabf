/*
 * Tests ConsoleUserMessages, which shows message boxes as text on a standard error descriptor and
 * reads confirmation answers from a standard input descriptor. The fixture replaces both with
 * pipes: the test writes typed answers into one and reads back what was shown from the other. A
 * box is printed as a caption line, "caption - kind", followed by its text, with "\r\n" and "\r"
 * turned into "\n". An answer is read only when the console is interactive; otherwise the default
 * is printed and returned. When standard error matches JOURNAL_STREAM, every line gets a priority
 * prefix.
 */
#include "core/ui/console_user_messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tessar {
namespace {

// Standard input and error replaced by pipes that the test fills and reads.
class ConsoleTest : public ::testing::Test {
 protected:
  // The read end of the error pipe is made non-blocking so that Error() returns what is there
  // without waiting for more.
  ConsoleTest() {
    EXPECT_EQ(::pipe(in_), 0);
    EXPECT_EQ(::pipe(err_), 0);
    ::fcntl(err_[0], F_SETFL, O_NONBLOCK);
  }
  // -1 marks ends that were already closed, so none is closed twice.
  ~ConsoleTest() override {
    for (int fd : {in_[0], in_[1], err_[0], err_[1]})
      if (fd >= 0) ::close(fd);
  }
  void Digita(const std::string& s) {
    // The whole text must go into the pipe in one write, or the test fails.
    ASSERT_EQ(::write(in_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Closing the write end gives readers end of input; -1 keeps the destructor from closing it
  // again.
  void CloseInput() {
    ::close(in_[1]);
    in_[1] = -1;
  }
  // Drains everything written since the last call. On an empty pipe the non-blocking read returns
  // -1, which ends the loop.
  std::string Error() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(err_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  // Input is closed first so the blocking read ends at end of input and returns what the console
  // left unread.
  std::string Resto() {
    CloseInput();
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(in_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  // With no value the console decides for itself whether to read answers; true or false forces the
  // choice.
  ConsoleUserMessages Console(std::optional<bool> interactive = std::nullopt) {
    return ConsoleUserMessages(in_[0], err_[1], interactive);
  }

  int in_[2] = {-1, -1};
  int err_[2] = {-1, -1};
};

TEST_F(ConsoleTest, MessagesGoToStandardErrorWithLineBreaks) {
  auto console = Console();
  console.SetCaption("tessar");
  console.MessaggioErrore("riga 1\r\nriga 2\rriga 3");
  EXPECT_EQ(Error(), "tessar - Errore\nriga 1\nriga 2\nriga 3\n");
  console.MessaggioAvviso("a");
  console.MessaggioInformazione("i");
  EXPECT_EQ(Error(), "tessar - Avviso\na\ntessar - Informazione\ni\n");
  // An empty caption prints an empty caption line, and an OK box returns IDOK.
  EXPECT_EQ(console.MostraMessaggio("", "plain", UserMessages::MB_OK), UserMessages::IDOK);
  EXPECT_EQ(Error(), "\nplain\n");
}

TEST_F(ConsoleTest, WithoutTerminalTheDefaultButtonAnswersAtOnce) {
  auto console = Console();  // pipes are not terminals
  Digita("n\n");
  EXPECT_TRUE(console.Conferma("Chiudere?", true));
  EXPECT_FALSE(console.Conferma("Continuare?", false));
  // The typed "n" is still in the pipe, which shows that no answer was read.
  EXPECT_EQ(Resto(), "n\n");  // nothing was read
  const std::string shown = Error();
  EXPECT_NE(shown.find("Chiudere?\nRisposta predefinita: OK\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Continuare?\nRisposta predefinita: Annulla\n"), std::string::npos) << shown;
}

TEST_F(ConsoleTest, TextsOfTheActiveLanguage) {
  auto console = Console();
  // Only two texts are changed; the others keep their Italian defaults, as "Domanda" shows below.
  ConsoleTexts english;
  english.error = "Error";
  english.answerCancel = "Default answer: Cancel";
  console.SetTexts(english);
  console.SetCaption("tessar");
  console.MessaggioErrore("x");
  EXPECT_FALSE(console.Conferma("Continue?", false));
  EXPECT_EQ(Error(), "tessar - Error\nx\ntessar - Domanda\nContinue?\nDefault answer: Cancel\n");
}

struct AnswerCase {
  const char* typed;
  bool defaultOk;
  bool expected;
};

TEST_F(ConsoleTest, OnATerminalTheAnswerIsRead) {
  // Answers meaning OK in several languages are accepted with blanks trimmed and case ignored. An
  // empty line gives the default, and "n", "annulla" or Escape cancel.
  const AnswerCase cases[] = {
      {"o\n", false, true}, {"OK\n", false, true},      {"y\n", false, true},    {"Yes\n", false, true},
      {"s\n", false, true}, {" si \n", false, true},    {"\n", true, true},      {"\n", false, false},
      {"n\n", true, false}, {"annulla\n", true, false}, {"\x1b\n", true, false},
  };
  for (const auto& c : cases) {
    auto console = Console(true);
    Digita(c.typed);
    EXPECT_EQ(console.Conferma("Domanda?", c.defaultOk), c.expected) << c.typed;
  }
  // The prompt shows the default in brackets, so defaultOk false gives "[Annulla]".
  EXPECT_NE(Error().find("OK/Annulla? [Annulla] "), std::string::npos);
}

TEST_F(ConsoleTest, EndOfInput) {
  auto console = Console(true);
  // "ok" with no line end, then end of input: the first call still reads it as OK, and the second
  // finds nothing and returns false despite its default of true.
  Digita("ok");
  CloseInput();
  EXPECT_TRUE(console.Conferma("Domanda?", false));  // a last line without line end counts
  EXPECT_FALSE(console.Conferma("Domanda?", true));  // nothing left: like closing the box
}

// When standard error is the journal's stream, each line of a box carries
// the box's priority; a question nobody can answer counts as a warning.
TEST_F(ConsoleTest, OnTheJournalEveryLineCarriesItsPriority) {
  struct stat st {};
  ASSERT_EQ(::fstat(err_[1], &st), 0);
  const char* old = std::getenv("JOURNAL_STREAM");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
  auto console = Console(false);
  if (saved) {
    ::setenv("JOURNAL_STREAM", saved->c_str(), 1);
  } else {
    ::unsetenv("JOURNAL_STREAM");
  }
  console.SetCaption("tessar");
  console.MessaggioErrore("riga 1\r\nriga 2");
  // Every line, the caption included, carries the box's priority: 3 for an error, 4 for a warning
  // and 6 for information.
  EXPECT_EQ(Error(), "<3>tessar - Errore\n<3>riga 1\n<3>riga 2\n");
  console.MessaggioAvviso("a");
  console.MessaggioInformazione("i");
  EXPECT_EQ(Error(), "<4>tessar - Avviso\n<4>a\n<6>tessar - Informazione\n<6>i\n");
  EXPECT_FALSE(console.Conferma("Continuare?", false));
  EXPECT_EQ(Error(), "<4>tessar - Domanda\n<4>Continuare?\n<4>Risposta predefinita: Annulla\n");
  // Another stream: nothing added.
  auto elsewhere = Console(false);
  elsewhere.MessaggioErrore("x");
  EXPECT_EQ(Error(), "Errore\nx\n");
}

}  // namespace
}  // namespace tessar
