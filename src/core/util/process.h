#pragma once
#include <string>

// The machine and the program this process runs.
namespace tessar {

// Host name with ASCII letters in upper case; empty when unavailable.
std::string NomeComputer();
// Full path of the running executable (from /proc/self/exe).
std::string ExecutablePath();
// Folder of the running executable, with "/"; "./" when unknown.
std::string ExecutableFolder();
// NomeFileMinuscolo of the executable's full path.
std::string NomeEseguibile();
// Nothing to do on Linux: the window front sets its own icon.
inline void IconaApplicazione() {}

}  // namespace tessar
