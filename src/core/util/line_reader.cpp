#include "core/util/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/util/io_error.h"
#include "core/util/message_table_file.h"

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
// CR LF and hold no other CR or LF; 0 when there is none. anomaly: the
// prefix ends before a line that does not stand as written.
std::size_t CrLfPrefix(const char* p, std::size_t n, bool& anomaly) {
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
  anomaly = stop < n;
  // An anomaly at stop is a lone LF or the byte after a lone CR: the run
  // ends at the last LF before the CR that may come first.
  if (stop < n) stop = stop > 0 ? stop - 1 : 0;
  const void* lastLf = stop > 0 ? ::memrchr(p, '\n', stop) : nullptr;
  return lastLf ? static_cast<std::size_t>(static_cast<const char*>(lastLf) - p) + 1 : 0;
}

struct RunCopy {
  std::size_t consumed = 0;  // input bytes of the lines taken
  std::size_t written = 0;   // their bytes in out
  bool full = false;         // a line after them could not fit in what is left
  bool plain = true;         // the lines taken seem to stand in the input as written
};

// Copies the whole lines of in[0, n) that fit in room bytes at out, each
// without its CRs and followed by CR LF: every CR dropped, every LF written
// as CR LF. May read up to 16 bytes past in + n and overwrite bytes of out
// after the lines, within room.
RunCopy CopyRun(const char* in, std::size_t n, char* out, std::size_t room) {
  char* o = out;
  char* const outEnd = out + room;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 16 bytes at a time while they hold at most one LF and no CR, or lines
  // ending in CR LF; each step writes at most 33 bytes. Where the last line
  // taken ends is found afterwards.
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  if (n >= 16 && room >= 33) {
    const std::size_t iLast = n - 16;
    const char* const oLast = outEnd - 33;
    while (i <= iLast && o <= oLast) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const auto cr = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, crs)));
      const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if (cr == 0 && (lf & (lf - 1)) == 0) {
        // The bytes from the LF on move one place for its CR; without an LF
        // the extra bytes written are written again by the next step.
        const auto at = static_cast<unsigned>(std::countr_zero(lf | 0x10000u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + at + 1),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + at)));
        o[at] = '\r';
        o += 16 + (lf != 0);
        i += 16;
      } else if (lf == ((cr << 1) & 0xFFFFu)) {
        // Lines ending in CR LF stand as written. A CR in the last byte is
        // left out: the LF that follows it brings its own.
        o += 16 - (cr >> 15);
        i += 16;
      } else {
        for (const std::size_t stop = i + 16; i < stop; ++i) {
          const char c = in[i];
          if (c == '\r') continue;
          if (c == '\n') *o++ = '\r';
          *o++ = c;
        }
      }
    }
  }
#endif
  // Where the last line taken so far ends, in the input and in out: the
  // bytes after its LF were written but for their CRs.
  std::size_t lastIn = i;
  while (lastIn > 0 && in[lastIn - 1] != '\n') --lastIn;
  std::size_t lastOut = static_cast<std::size_t>(o - out);
  for (std::size_t k = lastIn; k < i; ++k) lastOut -= in[k] != '\r';
  // The rest byte by byte, up to the line that does not fit.
  bool full = false;
  for (; i < n; ++i) {
    const char c = in[i];
    if (c == '\r') continue;
    if (c == '\n') {
      if (outEnd - o < 2) {
        full = true;
        break;
      }
      *o++ = '\r';
      *o++ = '\n';
      lastIn = i + 1;
      lastOut = static_cast<std::size_t>(o - out);
    } else {
      if (outEnd - o < 3) {
        full = true;
        break;
      }
      *o++ = c;
    }
  }
  // The line after the run is at least as long as its beginning here.
  if (!full) full = outEnd - o < 2;
  return {lastIn, lastOut, full, lastOut == lastIn};
}

}  // namespace

LineReader::LineReader(const std::string& path, std::size_t bufferSize)
    : path_(path), capacity_(bufferSize < 1 ? 1 : bufferSize) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw FileError(file_messages::kOpenFile, path, errno);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_ = std::make_unique<char[]>(capacity_ + kSlack);
}

LineReader::LineReader(int fd, const std::string& path, std::size_t bufferSize)
    : path_(path), fd_(fd), capacity_(bufferSize < 1 ? 1 : bufferSize) {
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_ = std::make_unique<char[]>(capacity_ + kSlack);
}

bool LineReader::Resume() {
  if (ctrlZ_) return false;
  eof_ = false;
  return true;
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
  if (n < 0) throw FileError(file_messages::kReadingFile, path_, errno);
  if (n == 0) {
    eof_ = true;
    return 0;
  }
  if (const void* z = std::memchr(at, kCtrlZ, static_cast<std::size_t>(n))) {
    n = static_cast<const char*>(z) - at;
    eof_ = ctrlZ_ = true;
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
  // Lines that need work (a lone LF, a stray CR), much buffered or nothing
  // more to read: the run comes from the buffer.
  const std::size_t buffered = end_ - begin_;
  constexpr std::size_t kSmall = 4096;
  if (!plain_ || buffered >= maxBytes || buffered > kSmall || buffered >= capacity_ || eof_) {
    return RunFromBuffer(to, maxBytes, full, true);
  }
  if (buffered > 0) std::memcpy(to, buffer_.get() + begin_, buffered);
  begin_ = written_ = scanned_ = end_ = 0;
  const std::size_t total = buffered + ReadInput(to + buffered, std::min(maxBytes, capacity_) - buffered);
  bool anomaly;
  const std::size_t length = CrLfPrefix(to, total, anomaly);
  // What follows the run goes back to the buffer, which can hold it.
  const std::size_t rest = total - length;
  if (rest > 0) std::memcpy(buffer_.get(), to + length, rest);
  end_ = rest;
  if (!anomaly) {
    full = total == maxBytes && !HasLineEnd(to + length, rest);
    return length;
  }
  // From the first line that needs work on, the lines go through the buffer.
  plain_ = false;
  return length + RunFromBuffer(to + length, maxBytes - length, full, false);
}

std::size_t LineReader::RunFromBuffer(char* to, std::size_t maxBytes, bool& full, bool mayRead) {
  RunCopy run = CopyRun(buffer_.get() + begin_, end_ - begin_, to, maxBytes);
  if (run.written == 0 && !run.full && mayRead && !eof_ && end_ - begin_ < capacity_) {
    // Only the beginning of a line is buffered: it moves to the front and
    // more input follows it.
    if (begin_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    Fill();
    run = CopyRun(buffer_.get(), end_, to, maxBytes);
  }
  begin_ = written_ = scanned_ = begin_ + run.consumed;
  full = run.full;
  if (run.written > 0) plain_ = run.plain;
  return run.written;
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
