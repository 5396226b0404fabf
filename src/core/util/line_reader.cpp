#include "core/util/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/util/io_error.h"

namespace tessar {

namespace {

constexpr char kCtrlZ = 26;
// The vector scan may look this far past the data; the buffer has the room.
constexpr std::size_t kSlack = 16;

#if defined(__SSE2__)
// Bit i set where p[i] is c, for the 64 bytes at p.
inline uint64_t Mask64(const char* p, __m128i c) {
  const auto m = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
  };
  return m(0) | m(1) << 16 | m(2) << 32 | m(3) << 48;
}
#endif

// Length of the longest prefix of p[0, n) made of whole lines that end in
// CR LF and hold no other CR or LF; 0 when there is none.
std::size_t CrLfPrefix(const char* p, std::size_t n) {
  std::size_t stop = n;  // nothing at or after stop may be taken
  std::size_t i = 0;
  uint64_t carry = 0;  // a CR in the last byte before p + i
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 64 <= n; i += 64) {
    const uint64_t crs = Mask64(p + i, cr);
    // Every LF must follow a CR and every CR must precede an LF.
    const uint64_t wrong = Mask64(p + i, lf) ^ ((crs << 1) | carry);
    if (wrong != 0) {
      stop = i + static_cast<std::size_t>(__builtin_ctzll(wrong));
      break;
    }
    carry = crs >> 63;
  }
#endif
  if (stop == n) {
    for (; i < n; ++i) {
      if ((p[i] == '\n') != (carry != 0)) {
        stop = i;
        break;
      }
      carry = p[i] == '\r';
    }
  }
  // An anomaly at stop is a lone LF or the byte after a lone CR: the run
  // ends at the last LF before the CR that may come first.
  if (stop < n) stop = stop > 0 ? stop - 1 : 0;
  const void* lastLf = stop > 0 ? ::memrchr(p, '\n', stop) : nullptr;
  return lastLf ? static_cast<std::size_t>(static_cast<const char*>(lastLf) - p) + 1 : 0;
}

}  // namespace

LineReader::LineReader(const std::string& path, std::size_t bufferSize)
    : path_(path), capacity_(bufferSize < 1 ? 1 : bufferSize) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw FileError("impossibile aprire il file", path, errno);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_ = std::make_unique<char[]>(capacity_ + kSlack);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t LineReader::ReadInput(char* at, std::size_t size) {
  if (eof_) return 0;
  ssize_t n;
  do {
    n = ::read(fd_, at, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) throw FileError("errore di lettura del file", path_, errno);
  if (n == 0) {
    eof_ = true;
    return 0;
  }
  if (const void* z = std::memchr(at, kCtrlZ, static_cast<std::size_t>(n))) {
    n = static_cast<const char*>(z) - at;
    eof_ = true;
  }
  inputOffset_ += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

bool LineReader::Fill() {
  if (eof_) return false;
  const std::size_t n = ReadInput(buffer_.get() + end_, capacity_ - end_);
  end_ += n;
  return n > 0;
}

bool LineReader::Next(std::string_view& text, bool& complete) {
  char* const base = buffer_.get();
  for (;;) {
    while (scanned_ < end_) {
      const std::size_t at = scanned_ + line_reader_detail::FindCrOrLf(base + scanned_, end_ - scanned_);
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

namespace {

bool HasLineEnd(const char* p, std::size_t n) {
  return std::memchr(p, '\n', n) != nullptr || std::memchr(p, '\r', n) != nullptr;
}

}  // namespace

std::size_t LineReader::ReadCrLfRunInto(char* to, std::size_t maxBytes, bool& full) {
  full = false;
  if (lineHasBytes_ || written_ != begin_ || scanned_ != begin_) return 0;
  // Much buffered (after lines that need the line-by-line work) or nothing
  // more to read: the run comes from the buffer.
  const std::size_t buffered = end_ - begin_;
  constexpr std::size_t kSmall = 4096;
  if (buffered >= maxBytes || buffered > kSmall || buffered >= capacity_ || eof_) {
    const std::size_t window = std::min(buffered, maxBytes);
    const char* from = buffer_.get() + begin_;
    const std::size_t length = CrLfPrefix(from, window);
    if (length > 0) std::memcpy(to, from, length);
    full = buffered >= maxBytes && !HasLineEnd(from + length, window - length);
    begin_ = written_ = scanned_ = begin_ + length;
    return length;
  }
  if (buffered > 0) std::memcpy(to, buffer_.get() + begin_, buffered);
  begin_ = written_ = scanned_ = end_ = 0;
  const std::size_t total = buffered + ReadInput(to + buffered, std::min(maxBytes, capacity_) - buffered);
  const std::size_t length = CrLfPrefix(to, total);
  // What follows the run goes back to the buffer, which can hold it.
  const std::size_t rest = total - length;
  if (rest > 0) std::memcpy(buffer_.get(), to + length, rest);
  end_ = rest;
  full = total == maxBytes && !HasLineEnd(to + length, rest);
  return length;
}

bool LineReader::NextLineSlow(std::string_view& line) {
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
