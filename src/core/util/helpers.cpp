/*
 * Small helpers for names, text and the file system: host and executable names, joined and quoted
 * lists, version numbers padded to comparable strings, text made fit for file names, file and
 * folder probes, folder listings by wildcard mask, XML laid out one element per line, absolute
 * paths and a millisecond timestamp. ElencoFile filters through MatchesMask, which relies on
 * Corrisponde. The file probes use lstat and O_NOFOLLOW, so links and pipes are neither followed
 * nor waited on.
 */
#include "core/util/helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/util/atomic_file.h"
#include "core/util/text.h"

namespace tessar {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AdattoANomeFile(unsigned char c, bool blanksAllowed) {
  // Accepts ASCII letters and digits, the listed punctuation, and a space only when blanksAllowed;
  // every other byte is refused.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == ' ') return blanksAllowed;
  return c != 0 && std::string_view("!#$%()+-.@[]_{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Wildcard match with "*" (any run) and "?" (one character), ignoring ASCII
// case as Windows does; greedy with one back-track point, so linear in practice.
bool Corrisponde(std::string_view name, std::string_view mask) {
  // Example: for name "Abc.txt" and mask "*.TXT", the star is recorded and "." fails against "A".
  // Each back-track moves starName one character on until "." meets "." at position 3, and "txt"
  // then matches "TXT" ignoring case.
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      // '?' takes a whole character as text::Utf8CharLength measures it, while a literal compares
      // single bytes.
      n += text::Utf8CharLength(name, n);
      ++m;
    } else if (m < mask.size() && LowerChar(mask[m]) == LowerChar(name[n])) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      starName += text::Utf8CharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

std::string NomeComputer() {
  char buf[HOST_NAME_MAX + 1] = {};
  // The buffer starts zeroed and one byte less is passed, so the name stays terminated even when
  // gethostname truncates it; a failure gives an empty name.
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return text::UpperAscii(buf);
}

std::string NomeFileMinuscolo(std::string_view path) {
  // Takes the last part after '/', '\\' or ':' in ASCII lower case: "C:\Dir\Prog.EXE" gives
  // "prog.exe".
  const auto pos = path.find_last_of("/\\:");
  return text::LowerAscii(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string ExecutablePath() {
  std::error_code ec;
  // /proc/self/exe is the kernel's link to the running program; an error gives an empty path, and
  // NomeEseguibile then gives an empty name.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string NomeEseguibile() {
  return NomeFileMinuscolo(ExecutablePath());
}

std::string UnisciTesti(const std::vector<std::string>& items, std::string_view separator,
                        std::string_view quote) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    if (quote.empty()) {
      out += items[i];
      continue;
    }
    // Only the first character of quote is used, and each one inside an item is doubled: items
    // it's and x, separator ", " and quote "'" give 'it''s', 'x'.
    const char q = quote[0];
    out += q;
    for (char c : items[i]) {
      out += c;
      if (c == q) out += q;
    }
    out += q;
  }
  return out;
}

std::string UnisciElenco(const std::vector<std::string>& items, std::string_view separator,
                         std::string_view quote) {
  return UnisciTesti(items, separator, quote);
}

int CodiceCarattere(std::string_view s) {
  // Returns the first byte as 0 to 255, or 0 for an empty string.
  return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

std::string NormalizzaVersione(std::string_view version) {
  std::string result;
  result.reserve(20);
  std::string_view rest = version;
  // Always four parts of five digits, 20 characters in all: "1.2.10" gives 00001, 00002, 00010 and
  // 00000 joined. Only a part's leading digits count ("3b" is 3), a missing part is 00000, and a
  // part longer than five digits keeps its last five.
  for (int part = 0; part < 4; ++part) {
    const auto dot = rest.find('.');
    std::string_view piece = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    const std::string padded = "00000" + std::string(piece.substr(0, digits));
    result += padded.substr(padded.size() - 5);
  }
  return result;
}

std::string TestoPerNomeFile(std::string_view s, bool blanksAllowed) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Each character of more than one byte becomes a single '~', as does every byte
    // AdattoANomeFile refuses: "a/b" gives "a~b".
    const std::size_t len = text::Utf8CharLength(s, i);
    const auto c = static_cast<unsigned char>(s[i]);
    out += (len == 1 && AdattoANomeFile(c, blanksAllowed)) ? static_cast<char>(c) : '~';
    i += len;
  }
  return out;
}

int64_t DimensioneFile(const std::string& fileName) {
  struct stat st {};
  // A link is not a file of its own, and a pipe never holds the caller up.
  if (::lstat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Opened for writing too, so a file that cannot be replaced later counts as unusable.
  const int fd = ::open(fileName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  int64_t size = -1;
  // fstat checks the descriptor actually opened, so the size belongs to that very file even if the
  // name changed after the lstat; more than 2147483647 bytes gives -1.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= std::numeric_limits<int32_t>::max())
    size = st.st_size;
  ::close(fd);
  return size;
}

bool CartellaScrivibile(const std::string& folder) {
  if (folder.empty() || !IsDirectory(folder)) return false;
  const std::string probe = WithSeparator(folder) + "$$TEST$$.$$$";
  // A probe an earlier run of this account left behind goes; anything else
  // at that name (another account's link or pipe) is left as it is, never
  // opened nor followed, and a probe of a name of its own is made instead.
  struct stat st {};
  if (::lstat(probe.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
    ::unlink(probe.c_str());
  // When the fixed name is taken, made receives the unique name instead, so the file removed below
  // is always the one this call created.
  std::string made = probe;
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0 && errno == EEXIST) fd = CreateUniqueFile(folder, "$$TEST$$.", 0600, made);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(made.c_str());
  return true;
}

bool ElencoFile(const std::string& folder, std::vector<std::string>& list, const std::string& mask) {
  list.clear();
  // The folder is made absolute and given a trailing '/', so each entry's path is dir + name; only
  // a folder that cannot be opened gives false.
  const std::string dir = WithSeparator(ExpandPath(folder));
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Every entry that stat does not show as a folder is kept for matching, links to files and
    // broken links included.
    if (IsDirectory(dir + name)) continue;
    if (MatchesMask(name, mask)) list.push_back(name);
  }
  ::closedir(d);
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (Corrisponde(name, mask)) return true;
  // A trailing ".*" also matches a name without extension ("*.*" matches all).
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return Corrisponde(name, mask.substr(0, mask.size() - 2));
  return false;
}

void IndentaXml(std::string_view xml, std::vector<std::string>& lines, std::string_view indent) {
  std::string out;
  out.reserve(xml.size() + xml.size() / 4);
  // depth starts at -1, so the first element lands at depth 0 with no indent. It rises at each '<'
  // that is neither "</" nor "<?", and falls at each '>' that ends a closing or self-closing tag.
  int depth = -1;
  bool closing = false, declaration = false, inTag = false, afterOpening = false;
  const std::size_t n = xml.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = xml[i];
    const char next = i + 1 < n ? xml[i + 1] : '\0';
    const char prev = i > 0 ? xml[i - 1] : '\0';
    const bool lt = c == '<';
    const bool gt = c == '>';
    if (lt) {
      closing = next == '/';
      declaration = next == '?';
    }
    if (gt && prev == '/') closing = true;
    if (lt && !closing && !declaration) ++depth;
    if (gt && closing) --depth;
    if (lt) inTag = true;
    if (gt) inTag = false;
    if (gt && !closing) afterOpening = true;
    // A line break comes before every opening tag, and before a closing tag unless it follows its
    // element's own text: "<a><b>x</b></a>" gives "<a>", one indent plus "<b>x</b>", then "</a>".
    if (lt && (!closing || !afterOpening)) {
      out += "\r\n";
      // An answer of nothing but "<" would otherwise be laid out in a
      // quadratic number of indents.
      for (int k = 0; k < std::min(depth, IndentaXmlMaxDepth); ++k) out += indent;
    }
    if (lt) afterOpening = false;
    // Outside tags, bytes up to 0x20 are dropped unless they follow an opening tag's '>', so
    // whitespace between tags goes and an element's text stays.
    if (lt || gt || afterOpening || inTag || static_cast<unsigned char>(c) > 0x20) out += c;
  }

  lines.clear();
  std::size_t start = 0;
  auto addLine = [&](std::size_t end) {
    std::string_view line(out.data() + start, end - start);
    // Lines made only of bytes up to 0x20 are dropped, so the break put before the first tag
    // leaves no empty first line.
    const bool blank =
        std::all_of(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; });
    if (!blank) lines.emplace_back(line);
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n') {
      addLine(i);
      // A CRLF pair ends one line, not two.
      if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < out.size()) addLine(out.size());
  // The first line loses its leading blanks and the last line its trailing ones.
  if (!lines.empty()) {
    lines.front() = text::TrimLeft(lines.front());
    lines.back() = text::TrimRight(lines.back());
  }
}

std::string ExpandPath(std::string_view path) {
  std::error_code ec;
  // A relative path is joined to the current folder, and "." and ".." are resolved on the text
  // alone: "a/../b" in /x gives "/x/b". On error the path comes back as given.
  auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::string(path);
  return abs.lexically_normal().string();
}

std::string WithSeparator(std::string_view path) {
  std::string s(path);
  // Adds '/' unless it is already last, so an empty path gives "/".
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string CompactTimestamp(bool dashAfterDate) {
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::system_clock::to_time_t(now);
  // The milliseconds within the second come from the same clock reading as the seconds.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  // Local time as year, month and day, an optional '-', then hours, minutes, seconds and three
  // digits of milliseconds: 17 characters, or 18 with the dash.
  return fmt::format("{:04}{:02}{:02}{}{:02}{:02}{:02}{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     dashAfterDate ? "-" : "", tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

}  // namespace tessar
