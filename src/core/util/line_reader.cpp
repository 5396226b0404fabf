#include "core/util/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/util/io_error.h"

namespace tessar {

namespace {

constexpr char kCtrlZ = 26;
// The vector scan may look this far past the data; the buffer has the room.
constexpr std::size_t kSlack = 16;

// Offset of the first CR or LF in p[0, n), or n.
inline std::size_t FindCrOrLf(const char* p, std::size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    if (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      return at < n ? at : n;
    }
  }
  return n;
#else
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n') return i;
  }
  return n;
#endif
}

}  // namespace

LineReader::LineReader(const std::string& path, std::size_t bufferSize)
    : path_(path), capacity_(bufferSize < 1 ? 1 : bufferSize) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw ErroreFile("impossibile aprire il file", path, errno);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_ = std::make_unique<char[]>(capacity_ + kSlack);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Fill() {
  if (eof_) return false;
  char* at = buffer_.get() + end_;
  ssize_t n;
  do {
    n = ::read(fd_, at, capacity_ - end_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw ErroreFile("errore di lettura del file", path_, errno);
  if (n == 0) {
    eof_ = true;
    return false;
  }
  if (const void* z = std::memchr(at, kCtrlZ, static_cast<std::size_t>(n))) {
    n = static_cast<const char*>(z) - at;
    eof_ = true;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

bool LineReader::Next(std::string_view& text, bool& complete) {
  char* const base = buffer_.get();
  for (;;) {
    while (scanned_ < end_) {
      const std::size_t at = scanned_ + FindCrOrLf(base + scanned_, end_ - scanned_);
      if (written_ != scanned_) std::memmove(base + written_, base + scanned_, at - scanned_);
      written_ += at - scanned_;
      scanned_ = at;
      if (at == end_) break;
      std::size_t next;
      if (base[at] == '\n') {
        next = at + 1;
      } else if (at + 1 < end_ && base[at + 1] == '\n') {
        next = at + 2;
      } else {
        // A CR that is not part of a line end is dropped, also when it is the
        // last byte read so far: a following LF still ends the line.
        scanned_ = at + 1;
        lineHasBytes_ = true;
        continue;
      }
      text = std::string_view(base + begin_, written_ - begin_);
      complete = true;
      begin_ = written_ = scanned_ = next;
      lineHasBytes_ = false;
      return true;
    }

    const std::size_t content = written_ - begin_;
    if (content > 0) lineHasBytes_ = true;
    if (eof_) {
      if (!lineHasBytes_) return false;
      text = std::string_view(base + begin_, content);
      complete = true;
      begin_ = written_ = scanned_ = end_;
      lineHasBytes_ = false;
      return true;
    }
    if (content == capacity_) {
      text = std::string_view(base + begin_, content);
      complete = false;
      begin_ = written_ = scanned_ = end_;
      return true;
    }
    if (begin_ > 0) {
      if (content > 0) std::memmove(base, base + begin_, content);
      begin_ = 0;
    }
    written_ = scanned_ = end_ = content;
    Fill();
  }
}

bool LineReader::NextLine(std::string_view& line) {
  bool complete;
  std::string_view piece;
  if (!Next(piece, complete)) return false;
  if (complete) {
    line = piece;
    return true;
  }
  joined_.assign(piece);
  while (Next(piece, complete)) {
    joined_.append(piece);
    if (complete) break;
  }
  line = joined_;
  return true;
}

}  // namespace tessar
