#pragma once
#include <stdexcept>
#include <string>

namespace tessar {

// A failure whose message is ready to show: already looked up and formatted.
// Caught once, where a user action or the start-up is handled.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tessar
