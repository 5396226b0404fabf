/*
 * Unit tests for the text helpers behind a run request, with no network. PreparePayload turns a
 * file into CR LF lines and strips control characters, reporting each removed code with its
 * position; CdataBlock wraps text so any "]]>" survives; JoinLinesCrLf rewrites line ends;
 * MaskPassword hides the password element's content. The last test builds a whole request with
 * BuildRunRequest and splices a CDATA payload at PayloadPlaceholder to check that masking stays
 * inside the parameter element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/portal/portal_client.h"
#include "core/portal/soap_client.h"

namespace tessar::portal {
namespace {

using namespace std::string_literals;

struct PayloadCase {
  const char* name;
  std::string file;
  std::string payload;
  // Expected removals in the order reported.
  std::vector<std::pair<int, std::size_t>> removed;  // code, position
};

TEST(PreparePayload, JoinsLinesWithCrLfAndRemovesControlCharacters) {
  // A position is 1 plus the number of characters already kept in the CR LF output, so removed
  // neighbours share it. Example: in "riga1\r\nriga2\r\nab\tcd" sixteen characters precede the
  // TAB, giving 17. A well-formed UTF-8 sequence counts one, a stray or broken byte one each: in
  // "è€\t\xe8\t" the tabs get 3 and 4. An empty file stays empty; any other file ends with CR LF
  // even when every byte is removed.
  const std::vector<PayloadCase> cases = {
      {"empty file", "", "", {}},
      {"no final line end", "abc", "abc\r\n", {}},
      {"LF, CR and CR LF ends", "a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n", {}},
      {"empty lines kept", "\n\r\n\r", "\r\n\r\n\r\n", {}},
      {"LF CR is two line ends", "a\n\rb", "a\r\n\r\nb\r\n", {}},
      {"TAB in the third line", "riga1\r\nriga2\r\nab\tcd\r\n", "riga1\r\nriga2\r\nabcd\r\n", {{9, 17}}},
      {"adjacent controls share the position",
       "a\x01\x02"
       "b\n",
       "ab\r\n",
       {{1, 2}, {2, 2}}},
      {"NUL does not end the text", "a\0b\nc"s, "ab\r\nc\r\n", {{0, 2}}},
      {"a line of controls only", "\x1b\x1f", "\r\n", {{27, 1}, {31, 1}}},
      {"DEL and bytes above 127 stay", "\x7f\xe8\xff", "\x7f\xe8\xff\r\n", {}},
      // A UTF-8 sequence is one character; a stray byte counts one.
      {"positions count UTF-8 characters",
       "\xc3\xa8\xe2\x82\xac\t\xe8\t",
       "\xc3\xa8\xe2\x82\xac\xe8\r\n",
       {{9, 3}, {9, 4}}},
      {"a broken sequence counts byte by byte", "\xe2\x82\t", "\xe2\x82\r\n", {{9, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RemovedCharacter> removed;
    EXPECT_EQ(PreparePayload(c.file, removed), c.payload);
    std::vector<std::pair<int, std::size_t>> got;
    for (const auto& r : removed) got.emplace_back(r.code, r.position);
    // Comparing the pairs checks both codes and positions, and their order.
    EXPECT_EQ(got, c.removed);
  }
}

// All 1 MiB of tabs go, every one reported at position 1 since nothing is ever kept before it, and
// a single CR LF remains.
TEST(PreparePayload, LinearOnALargeFileOfControlCharacters) {
  // Every byte removed: a quadratic erase would take minutes here.
  const std::string file(1 << 20, '\t');
  std::vector<RemovedCharacter> removed;
  EXPECT_EQ(PreparePayload(file, removed), "\r\n");
  ASSERT_EQ(removed.size(), file.size());
  EXPECT_EQ(removed.back().position, 1u);
}

// Each "]]>" is cut after "]]": the section closes and a new one starts with ">", so a parser
// joining the sections reads the original text. Example: "a]]>b" becomes
// "<![CDATA[a]]]]><![CDATA[>b]]>". "a]]b>" has no "]]>" and is wrapped unchanged.
TEST(CdataBlock, SplitsTheSectionEndSoTheTextSurvives) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "<![CDATA[]]>"},
      {"abc\r\n", "<![CDATA[abc\r\n]]>"},
      {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
      {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
      {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
      {"a]]b>", "<![CDATA[a]]b>]]>"},
  };
  for (const auto& [payload, block] : cases) EXPECT_EQ(CdataBlock(payload), block) << payload;
}

// Lone LF or CR becomes CR LF, existing CR LF and empty lines stay, the last line gains CR LF, and
// empty input stays empty.
TEST(JoinLinesCrLf, EveryLineEndsWithCrLf) {
  EXPECT_EQ(JoinLinesCrLf(""), "");
  EXPECT_EQ(JoinLinesCrLf("<a/>"), "<a/>\r\n");
  EXPECT_EQ(JoinLinesCrLf("<?xml?>\n<a/>\r"), "<?xml?>\r\n<a/>\r\n");
  EXPECT_EQ(JoinLinesCrLf("a\r\n\r\nb\r\n"), "a\r\n\r\nb\r\n");
}

// The second argument is the number of asterisks: 3 for the password "p&s", whose escaped form
// "p&amp;s" is longer. A later element with the same text, a self-closing element and text without
// the element are left as they are.
TEST(MaskPassword, ReplacesOnlyThePasswordContent) {
  EXPECT_EQ(MaskPassword("<m_UserName>u</m_UserName><m_Password>p&amp;s</m_Password><x>p&amp;s</x>", 3),
            "<m_UserName>u</m_UserName><m_Password>***</m_Password><x>p&amp;s</x>");
  EXPECT_EQ(MaskPassword("<m_Password/><file>x</file>", 0), "<m_Password/><file>x</file>");
  EXPECT_EQ(MaskPassword("<a>b</a>", 4), "<a>b</a>");
}

// Only the parameter element is masked: the payload may hold the same markup,
// and with an empty password the parameter is "<m_Password/>".
TEST(MaskPassword, NeverTouchesThePayload) {
  const std::string payload = "riga <m_Password>nel file</m_Password>\r\n";
  const struct {
    const char* password;
    std::size_t maskLength;
    const char* shown;
  } cases[] = {{"", 0, "<m_Password/>"}, {"segreto", 7, "<m_Password>*******</m_Password>"}};
  for (const auto& c : cases) {
    RunParameters parameters;
    parameters.m_UserName = "u";
    parameters.m_Password = c.password;
    // The placeholder as the file makes BuildRunRequest leave a marker where the payload goes.
    parameters.file = std::string(PayloadPlaceholder);
    std::string request = BuildRunRequest(parameters);
    const std::string placeholder = "<file>" + std::string(PayloadPlaceholder);
    request.replace(request.find(placeholder) + 6, PayloadPlaceholder.size(), CdataBlock(payload));

    const std::string masked = MaskPassword(request, c.maskLength);
    EXPECT_NE(masked.find(c.shown), std::string::npos) << masked;
    EXPECT_NE(masked.find(CdataBlock(payload)), std::string::npos) << masked;
    // An empty password would be found anywhere, so the absence check runs only for a non-empty
    // one.
    if (*c.password) {
      EXPECT_EQ(masked.find(c.password), std::string::npos) << masked;
    }
  }
}

}  // namespace
}  // namespace tessar::portal
