#pragma once
#include <string>
#include <string_view>
#include <vector>

// XML text laid out for people to read in log files.
namespace tessar {

// Lays XML text out one tag a line for log files; linear time. Lines deeper
// than IndentaXmlMaxDepth get the indentation of that depth.
inline constexpr int IndentaXmlMaxDepth = 64;
void IndentaXml(std::string_view xml, std::vector<std::string>& lines, std::string_view indent);

}  // namespace tessar
