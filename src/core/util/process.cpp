#include "core/util/process.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

#include "core/util/paths.h"
#include "core/util/text.h"

namespace tessar {

std::string NomeComputer() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return text::UpperAscii(buf);
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
}

std::string NomeEseguibile() {
  return NomeFileMinuscolo(ExecutablePath());
}

}  // namespace tessar
