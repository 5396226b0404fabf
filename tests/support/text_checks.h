#pragma once
#include <string>

namespace tessar::testing {

// True when the text holds the part anywhere.
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace tessar::testing
