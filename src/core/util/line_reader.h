#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessar {

namespace line_reader_detail {

// Offset of the first CR or LF in p[0, n), or n. May look at up to 15 bytes
// past p + n, which the reader's buffer always has.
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

}  // namespace line_reader_detail

// Streaming reader of transaction lines, in constant memory.
// A line ends at LF or CR LF, the line end not being part of it; every other
// CR is dropped; byte 26 (Ctrl-Z) ends the input; a last line without line
// end is still a line; any other byte (NUL, invalid UTF-8) passes unchanged.
// Read failures raise Error naming the file and the system error.
class LineReader {
 public:
  static constexpr std::size_t DefaultBufferSize = std::size_t{1} << 20;

  // Opens path for reading; raises Error when it cannot be opened.
  explicit LineReader(const std::string& path, std::size_t bufferSize = DefaultBufferSize);
  // Reads the file open at fd, which it then owns; path names it in errors.
  LineReader(int fd, const std::string& path, std::size_t bufferSize = DefaultBufferSize);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or the next piece of a line longer than the buffer: every
  // piece but the last of a line comes with complete false and holds exactly
  // BufferSize() bytes. The text stays valid until the next call. False at
  // the end of the input.
  bool Next(std::string_view& text, bool& complete);

  // The next whole line; a line longer than the buffer is joined in memory.
  bool NextLine(std::string_view& line) {
    // The common case inline: a line ending in LF or CR LF within the buffer.
    if (begin_ == written_ && begin_ == scanned_ && !lineHasBytes_) {
      const char* p = buffer_.get() + begin_;
      const std::size_t n = end_ - begin_;
      const std::size_t at = line_reader_detail::FindCrOrLf(p, n);
      std::size_t next = 0;
      if (at < n) {
        if (p[at] == '\n') {
          next = at + 1;
        } else if (at + 1 < n && p[at + 1] == '\n') {
          next = at + 2;
        }
      }
      if (next != 0) {
        line = std::string_view(p, at);
        begin_ = written_ = scanned_ = begin_ + next;
        return true;
      }
    }
    return NextLineSlow(line);
  }

  // Between lines: a run of whole lines as a queue file holds them, each
  // line followed by CR LF, at most maxBytes long, placed at to (room for
  // maxBytes bytes; bytes after the run may be overwritten). Lines ending in
  // LF or CR LF alike, their other CRs dropped, as NextLine gives them. 0 when
  // the next line does not fit or is not in the buffer whole (a line longer
  // than the buffer, the last line without line end), and at the end of the
  // input: Next then reads it. While the lines end in CR LF and hold no other
  // CR they are read straight from the file into to, which spares a copy.
  // full: the line after the run cannot fit in what is left of maxBytes, so
  // the caller starts a new file before reading it.
  std::size_t ReadCrLfRunInto(char* to, std::size_t maxBytes, bool& full);

  // After the end of the input was reached: lets the next calls read what
  // was added to the file since. False when the input ended at a Ctrl-Z,
  // after which nothing counts.
  bool Resume();

  std::size_t BufferSize() const { return capacity_; }
  int Descriptor() const { return fd_; }
  // Bytes read from the file so far (up to a Ctrl-Z).
  std::uint64_t InputOffset() const { return inputOffset_; }
  const std::string& Path() const { return path_; }

 private:
  bool Fill();  // reads more input after end_; false at the end of the input
  std::size_t ReadInput(char* at, std::size_t size);  // 0 at the end of the input
  bool NextLineSlow(std::string_view& line);
  // The run from the lines in the buffer; reads once more when the buffer
  // holds no whole line and mayRead.
  std::size_t RunFromBuffer(char* to, std::size_t maxBytes, bool& full, bool mayRead);

  std::string path_;
  int fd_ = -1;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;      // start of the line being read
  std::size_t written_ = 0;    // end of its content (CRs dropped in place)
  std::size_t scanned_ = 0;    // bytes before this were already looked at
  std::size_t end_ = 0;        // end of the data in the buffer
  bool lineHasBytes_ = false;  // the line being read has consumed input
  bool eof_ = false;
  bool ctrlZ_ = false;
  bool plain_ = true;  // the last run's lines stood in the input as written
  std::uint64_t inputOffset_ = 0;
  std::string joined_;
};

}  // namespace tessar
