// The layout of the request and answer copies on hostile XML: no byte other
// than blanks is lost or moved, no line is blank or holds a line end, and
// the layout stays in proportion to the text, as a hostile answer is laid
// out before it is judged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/xml_layout.h"
#include "fuzz_support.h"

using namespace tessar;

namespace {

bool Blank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!Blank(c)) out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view xml = fuzz::AsText(data, size);
  std::vector<std::string> lines{"stale"};
  IndentaXml(xml, lines, "\t");

  std::string joined;
  std::size_t laidOut = 0;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(WithoutBlanks(line).size() > 0);
    joined += line;
    laidOut += line.size() + 2;
  }
  FUZZ_CHECK(WithoutBlanks(joined) == WithoutBlanks(xml));
  // Each byte of the text may open a line with its indentation, which stops
  // growing at the deepest level laid out.
  FUZZ_CHECK(laidOut <= (size + 1) * (IndentaXmlMaxDepth + 5));
  return 0;
}
