#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tessar {

// Streaming reader of transaction lines, in constant memory.
// A line ends at LF or CR LF, the line end not being part of it; every other
// CR is dropped; byte 26 (Ctrl-Z) ends the input; a last line without line
// end is still a line; any other byte (NUL, invalid UTF-8) passes unchanged.
// Read failures raise Errore naming the file and the system error.
class LineReader {
 public:
  static constexpr std::size_t DefaultBufferSize = std::size_t{1} << 20;

  // Opens path for reading; raises Errore when it cannot be opened.
  explicit LineReader(const std::string& path, std::size_t bufferSize = DefaultBufferSize);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or the next piece of a line longer than the buffer: every
  // piece but the last of a line comes with complete false and holds exactly
  // BufferSize() bytes. The text stays valid until the next call. False at
  // the end of the input.
  bool Next(std::string_view& text, bool& complete);

  // The next whole line; a line longer than the buffer is joined in memory.
  bool NextLine(std::string_view& line);

  std::size_t BufferSize() const { return capacity_; }
  const std::string& Path() const { return path_; }

 private:
  bool Fill();  // reads more input after end_; false at the end of the input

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
  std::string joined_;
};

}  // namespace tessar
