#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// File, text and version helpers shared by several parts of the program.
// None of them raises for missing files, unreadable files or odd input.
namespace tessar {

// Host name with ASCII letters in upper case; empty when unavailable.
std::string NomeComputer();
// File-name part of a path (after the last "/", "\" or ":"), ASCII lower case.
std::string NomeFileMinuscolo(std::string_view path);
// Full path of the running executable (from /proc/self/exe).
std::string ExecutablePath();
// NomeFileMinuscolo of the executable's full path.
std::string NomeEseguibile();
// Items joined by separator; with a quote, each item quoted by its first
// character (inner quotes doubled).
std::string UnisciTesti(const std::vector<std::string>& items, std::string_view separator,
                        std::string_view quote = {});
std::string UnisciElenco(const std::vector<std::string>& items, std::string_view separator,
                         std::string_view quote = {});
// Code (0..255) of the first byte; 0 for an empty text.
int CodiceCarattere(std::string_view s);
// Four dot-separated parts, leading digits of each zero-padded to 5: 20 digits.
std::string NormalizzaVersione(std::string_view version);
// Every character unfit for a file name replaced by "~" (per UTF-8 character).
std::string TestoPerNomeFile(std::string_view s, bool blanksAllowed);
// Size in bytes, or -1 for a missing, unreadable or non-regular file (a link
// counts as none), or one too big for 32 bits. Never blocks.
int64_t DimensioneFile(const std::string& fileName);
// The folder exists and a new probe file can be created in it. Whatever
// stands at the probe's name is never opened nor followed.
bool CartellaScrivibile(const std::string& folder);
// Names (no path) of the regular files in folder matching mask ("*", "?").
// False when the folder does not exist.
bool ElencoFile(const std::string& folder, std::vector<std::string>& list, const std::string& mask);
// Shell-style name match used by ElencoFile and the queue listing ("*.*"
// matches names without a dot too, as on Windows).
bool MatchesMask(std::string_view name, std::string_view mask);
// Lays XML text out one tag a line for log files; linear time. Lines deeper
// than IndentaXmlMaxDepth get the indentation of that depth.
inline constexpr int IndentaXmlMaxDepth = 64;
void IndentaXml(std::string_view xml, std::vector<std::string>& lines, std::string_view indent);
// Nothing to do on Linux: the window front sets its own icon.
inline void IconaApplicazione() {}

// Absolute, normalised form of a path taken against the current folder
// ("made absolute, mapped drive to UNC" on Windows).
std::string ExpandPath(std::string_view path);
// Path with a trailing "/" added when missing.
std::string WithSeparator(std::string_view path);
// Local time formatted "yyyymmddhhnnsszzz" (17 digits) or with a "-" after the date.
std::string CompactTimestamp(bool dashAfterDate);

}  // namespace tessar
