/*
 * Builds the Error values for failed file operations. A system error number becomes its text
 * followed by the number. That detail is then joined with the path, either through a catalogue
 * record's text filled by Formatta or after a text the caller passes. The errno overloads only
 * convert the number and forward to the detail overloads.
 */
#include "core/util/io_error.h"

#include <cstring>

#include "core/util/record_text.h"
#include "core/util/text.h"

namespace tessar {

std::string SystemErrorText(int errnum) {
  char buffer[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(text) + " (errno=" + std::to_string(errnum) + ")";
}

Error FileError(const MessageRecord& record, std::string_view path, int errnum) {
  return FileError(record, path, SystemErrorText(errnum));
}

Error FileError(const MessageRecord& record, std::string_view path, std::string_view detail) {
  // The record's text takes the path first and the detail second, in the order of its two
  // placeholders.
  return Error(text::Formatta(RecordText(record), {std::string(path), std::string(detail)}));
}

Error FileError(std::string_view what, std::string_view path, int errnum) {
  return FileError(what, path, SystemErrorText(errnum));
}

Error FileError(std::string_view what, std::string_view path, std::string_view detail) {
  std::string message(what);
  message += " \"";
  message += path;
  message += "\": ";
  message += detail;
  return Error(message);
}

}  // namespace tessar
