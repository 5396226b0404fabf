/*
 * Carries out the operator's queue actions on the folders of one save folder: it lists queued and
 * held files as an aligned table or as JSON, moves a file between queue and hold, copies a
 * delivered backup back into the queue under a fresh name, reads a file as delivery would clean
 * it, and appends each attempt to the action log. Each changing action first checks the typed name
 * with PlainFileRefusal, then makes the target folder with TargetFolderRefusal, then moves the
 * file with MoveFile, which refuses to replace. A refusal travels as a QueueActionResult with done
 * false and a message from the message table, ready for AppendQueueActionLog.
 */
#include "core/operations/queue_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/forms/queue_tab_view.h"
#include "core/i18n/message_table_coda.h"
#include "core/i18n/message_table_gui_tools.h"
#include "core/queue/queue_delivery.h"
#include "core/queue/run_settings.h"
#include "core/queue/segmentation.h"
#include "core/queue/transactions_file.h"
#include "core/util/atomic_file.h"
#include "core/util/file_move.h"
#include "core/util/file_reader.h"
#include "core/util/file_writer.h"
#include "core/util/io_error.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

namespace tessar {

namespace {

using namespace azioni_coda;

// Longest name a message repeats: enough to recognise what was typed.
constexpr std::size_t kShownName = 200;

// Looks up the record's text in the current message table and formats it with args through
// text::Formatta.
std::string Msg(Messages& m, const MessageRecord& record, const std::vector<std::string>& args = {}) {
  return text::Formatta(Messaggio(m, record), args);
}

// What an operator typed, fit for one line of a terminal or a log.
std::string Printable(std::string_view s) {
  // The name is first cut with text::Utf8Left to at most kShownName (200). Then every byte below
  // 0x20, and DEL, becomes '?', so a typed TAB or newline cannot split the line. Bytes 0x80 and
  // above stay, so UTF-8 text survives.
  std::string out = text::Utf8Left(s, kShownName);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// A name that could reach outside its folder, or no name at all.
std::string NameFormRefusal(const std::string& name, Messages& messages) {
  // Rejects the empty name, "." and "..", any '/', and an embedded NUL, which a std::string can
  // hold but c_str() would cut short. Only the form is checked here, not the folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return Msg(messages, kNotPlainName, {Printable(name)});
  return {};
}

QueueActionResult Refused(std::string reason) {
  return {false, std::move(reason), {}};
}

bool IsQueueName(const std::string& name) {
  // Only the separator count is checked, not the digits: a name with two or more QueueSeparator
  // characters passes.
  return std::count(name.begin(), name.end(), QueueSeparator) >= 2;
}

// A folder the action may put files into: made when missing (the umask
// applies); a link or anything but a folder at its name is refused.
std::string TargetFolderRefusal(const std::string& folder, Messages& messages) {
  // Folders from QueueFoldersOf end with '/'. Dropping it names the entry itself, because lstat on
  // a path with a trailing slash would resolve a link to a folder.
  const std::string entry = folder.substr(0, folder.size() - 1);
  // EEXIST is let through. mkdir also gives it when a file or a link already has that name, and
  // the lstat below sorts that out.
  if (::mkdir(entry.c_str(), 0777) != 0 && errno != EEXIST)
    return Msg(messages, kNotAFolder, {entry}) + " " + SystemErrorText(errno);
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0)
    return Msg(messages, kNotAFolder, {entry}) + " " + SystemErrorText(errno);
  // A link to a folder fails S_ISDIR under lstat and is refused without a system error text.
  return S_ISDIR(st.st_mode) ? std::string() : Msg(messages, kNotAFolder, {entry});
}

QueueActionResult Move(const std::string& name, const std::string& from, const std::string& to,
                       Messages& messages) {
  // Keeps the same name at the target. file_exists means a file of that name is already there and
  // gets its own message; any other error gets the system text.
  const std::error_code moved = MoveFile(from + name, to + name);
  if (!moved) return {true, {}, {}};
  if (moved == std::errc::file_exists) return Refused(Msg(messages, kTargetExists, {to, name}));
  return Refused(Msg(messages, kNotMoved, {from + name, SystemErrorText(moved.value())}));
}

// The segment number a backup name carries: "YYYYMMDD-HHMMSSmmm-NAME+N"
// gives N, any other name 0 (sent as the bare program name).
int SegmentOfBackupName(const std::string& name) {
  // rfind takes the last '+', so a NAME that itself contains '+' still yields the trailing digits.
  const auto plus = name.rfind('+');
  if (plus == std::string::npos) return 0;
  const auto n = text::ParseDecimal(name.substr(plus + 1));
  // Zero, a non-number, or a number of nine digits or more falls back to 0, which keeps the value
  // inside int.
  return n && *n > 0 && *n < 100000000 ? static_cast<int>(*n) : 0;
}

}  // namespace

QueueFolders QueueFoldersOf(const std::string& saveFolder, const std::string& transactionsFile) {
  QueueFolders f;
  // A transactions path that is blank or only whitespace leaves transactionsFile empty, so
  // ResendBackupFile then counts only the queue folder.
  if (!text::Trim(transactionsFile).empty()) f.transactionsFile = ExpandPath(text::Trim(transactionsFile));
  f.save = WithSeparator(saveFolder);
  f.queue = SaveSubfolder(f.save, QueueFolderName);
  f.hold = SaveSubfolder(f.save, HoldFolderName);
  f.backup = SaveSubfolder(f.save, BackupFolderName);
  return f;
}

QueueListing ListQueueAndHeld(const QueueFolders& folders, std::chrono::system_clock::time_point now) {
  // Both listings share one now, so queued and held ages are measured from the same instant.
  return {ListQueueOverview(folders.queue, now), ListQueueOverview(folders.hold, now)};
}

std::string QueueListingText(const QueueListing& listing, const QueueFolders& folders, Messages& messages) {
  using namespace gui_tools_messages;
  std::string out = Msg(messages, kListHeader,
                        {folders.queue, std::to_string(listing.queued.size()),
                         std::to_string(listing.held.size()), folders.hold}) +
                    "\n";
  // The header line is written even when both lists are empty; only the table is skipped then.
  if (listing.queued.empty() && listing.held.empty()) return out;
  std::vector<std::vector<std::string>> rows;
  // The first row holds the column titles. It takes part in the width measuring, so the titles
  // line up with the cells.
  rows.push_back({Msg(messages, kListPosition), Msg(messages, kListState), Msg(messages, kColumnFile),
                  Msg(messages, kColumnSize), Msg(messages, kColumnLines), Msg(messages, kColumnAge)});
  const auto add = [&](const QueuedFile& f, const std::string& position, const MessageRecord& state) {
    rows.push_back({position, Msg(messages, state), Printable(f.name), FormatSize(f.size, messages),
                    std::to_string(f.lines), FormatAge(f.age, messages)});
  };
  // Queued files get 1-based positions in delivery order; held files get "-".
  for (std::size_t i = 0; i < listing.queued.size(); ++i)
    add(listing.queued[i], std::to_string(i + 1), kStateQueued);
  for (const QueuedFile& f : listing.held) add(f, "-", kStateHeld);
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], text::Utf8Length(row[c]));
  for (const auto& row : rows) {
    std::string line = " ";
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += " " + row[c];
      // Every cell but the last is padded to its column width plus one space. For example, "ab" in
      // a column 4 wide gets 3 spaces, then the next cell's own leading space. The last column
      // gets no trailing padding.
      if (c + 1 < row.size()) line += std::string(widths[c] - text::Utf8Length(row[c]) + 1, ' ');
    }
    out += line + "\n";
  }
  return out;
}

std::string QueueListingJson(const QueueListing& listing, const QueueFolders& folders) {
  std::string json = "{\n";
  json += "  \"schema\": " + std::to_string(QueueListingSchemaVersion) + ",\n";
  json += "  \"queue_folder\": " + text::JsonQuote(folders.queue) + ",\n";
  json += "  \"hold_folder\": " + text::JsonQuote(folders.hold) + ",\n";
  json += "  \"queued\": " + std::to_string(listing.queued.size()) + ",\n";
  json += "  \"held\": " + std::to_string(listing.held.size()) + ",\n";
  json += "  \"files\": [";
  bool first = true;
  // Each call appends one file object, with a comma before every object but the first. Held files
  // get position null.
  const auto add = [&](const QueuedFile& f, const std::string& position, const char* state) {
    json += first ? "\n" : ",\n";
    first = false;
    json += "    {\"name\": " + text::JsonQuote(f.name) + ", \"state\": \"" + state +
            "\", \"position\": " + position + ", \"size_bytes\": " + std::to_string(f.size) +
            ", \"lines\": " + std::to_string(f.lines) +
            ", \"age_seconds\": " + std::to_string(f.age.count()) + "}";
  };
  for (std::size_t i = 0; i < listing.queued.size(); ++i)
    add(listing.queued[i], std::to_string(i + 1), "queued");
  for (const QueuedFile& f : listing.held) add(f, "null", "held");
  // With no files the array closes right after '[' as "files": []; otherwise the closing bracket
  // gets its own indented line.
  json += first ? "]\n}\n" : "\n  ]\n}\n";
  return json;
}

std::string PlainFileRefusal(const std::string& folder, const std::string& name, Messages& messages) {
  if (std::string why = NameFormRefusal(name, messages); !why.empty()) return why;
  const std::string shown = Printable(name);
  struct stat st {};
  // lstat rather than stat, so a link is seen as a link and refused instead of followed. ENOTDIR
  // counts as not found, because some part of the path is not a folder.
  if (::lstat((folder + name).c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Msg(messages, kNotFound, {shown, folder});
    return Msg(messages, kNotReadable, {folder + shown, SystemErrorText(errno)});
  }
  if (S_ISLNK(st.st_mode)) return Msg(messages, kIsLink, {shown, folder});
  if (!S_ISREG(st.st_mode)) return Msg(messages, kNotRegular, {shown, folder});
  return {};
}

QueueActionResult HoldQueueFile(const QueueFolders& folders, const std::string& name, Messages& messages) {
  // The name, then the source file, then the target folder are checked in that order, so the hold
  // folder is created only for a name that has passed the first two checks.
  if (std::string why = PlainFileRefusal(folders.queue, name, messages); !why.empty()) return Refused(why);
  // A name the delivery does not take is no queue file; holding it would
  // change nothing.
  if (!IsQueueName(name)) return Refused(Msg(messages, kNotQueueName, {Printable(name)}));
  if (std::string why = TargetFolderRefusal(folders.hold, messages); !why.empty()) return Refused(why);
  QueueActionResult r = Move(name, folders.queue, folders.hold, messages);
  // On success Move's empty message is replaced by the held text; a refusal keeps Move's reason.
  if (r.done) r.message = Msg(messages, kHeld, {Printable(name), folders.hold});
  return r;
}

QueueActionResult ReleaseHeldFile(const QueueFolders& folders, const std::string& name, Messages& messages) {
  // Unlike hold, there is no IsQueueName check: any plain regular file in hold may go back.
  if (std::string why = PlainFileRefusal(folders.hold, name, messages); !why.empty()) return Refused(why);
  if (std::string why = TargetFolderRefusal(folders.queue, messages); !why.empty()) return Refused(why);
  QueueActionResult r = Move(name, folders.hold, folders.queue, messages);
  if (r.done) r.message = Msg(messages, kReleased, {Printable(name)});
  return r;
}

QueueActionResult ResendBackupFile(const QueueFolders& folders, const std::string& name,
                                   const std::string& programName, const std::string& now,
                                   Messages& messages) {
  if (std::string why = PlainFileRefusal(folders.backup, name, messages); !why.empty()) return Refused(why);
  std::optional<std::string> bytes;
  try {
    bytes = ReadRegularFile(folders.backup + name);
  } catch (const std::exception& e) {
    // Read errors arrive as exceptions, and their text, with line ends normalised, becomes the
    // refusal.
    return Refused(text::NormalizeCrLf(e.what()));
  }
  // A nullopt read is reported as the file not being found in the backup folder.
  if (!bytes) return Refused(Msg(messages, kNotFound, {name, folders.backup}));
  // The queue folder is made only after the backup has been read.
  if (std::string why = TargetFolderRefusal(folders.queue, messages); !why.empty()) return Refused(why);

  // Hidden and without "!": no listing takes the copy for a queue file
  // until it is whole and synced.
  std::string temp;
  // CreateUniqueFile writes the full path it created into temp; the unique name keeps two resends
  // from clashing.
  const int fd = CreateUniqueFile(folders.queue, ".tessar-resend-", 0666, temp);
  if (fd < 0) return Refused(Msg(messages, kNotCopied, {name, SystemErrorText(errno)}));
  // EINVAL from fsync is taken as this file system not syncing the file, so the copy still counts
  // as written.
  bool written = WriteAllBytes(fd, *bytes) && (::fsync(fd) == 0 || errno == EINVAL);
  // errno is saved here, before close can overwrite it.
  int err = written ? 0 : errno;
  // A failing close also counts as a failed write, since close can report a deferred write error.
  // An earlier error keeps its own errno.
  if (::close(fd) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return Refused(Msg(messages, kNotCopied, {name, SystemErrorText(err)}));
  }
  const int segment = SegmentOfBackupName(name);
  // The run's own rule for a new queue timestamp (after every queued file
  // and every leftover working copy of the transactions file), then the
  // whole name checked against the last queued one, which a name foreign to
  // the queue may put beyond any timestamp.
  RunSettings placement;
  // Only the fields QueueTimestampAfter needs are filled: the queue folder and, when the
  // transactions path has a '/', its folder and name.
  placement.queueFolder = folders.queue;
  if (const auto slash = folders.transactionsFile.rfind('/'); slash != std::string::npos) {
    // inputFolder keeps the trailing '/': "/data/tx.txt" gives "/data/" and "tx.txt". A path
    // without '/' leaves both empty.
    placement.inputFolder = folders.transactionsFile.substr(0, slash + 1);
    placement.inputFileName = folders.transactionsFile.substr(slash + 1);
  }
  // A name taken meanwhile (by hand: every run waits for the lock) is
  // passed by the next millisecond.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // The timestamp is recomputed on every attempt, so after losing the rename to a new file the
    // next try lands past it.
    const std::string target = QueueFileName(QueueTimestampAfter(placement, now), segment, programName);
    std::string last;
    for (const std::string& q : ListQueueFiles(folders.queue))
      if (last.empty() || text::LessIgnoreCase(last, q)) last = q;
    // The new name must sort strictly after it. Otherwise the copy is deleted and the action
    // refused, rather than letting the resend jump ahead of queued files.
    if (!last.empty() && !text::LessIgnoreCase(last, target)) {
      ::unlink(temp.c_str());
      return Refused(Msg(messages, kNoNameAfter, {Printable(last)}));
    }
    const std::error_code moved = MoveFile(temp, folders.queue + target);
    // On success the new name goes into newName as well as into the message.
    if (!moved) return {true, Msg(messages, kResent, {Printable(name), target}), target};
    // Only file_exists leads to another attempt; any other rename error ends the action.
    if (moved != std::errc::file_exists) {
      ::unlink(temp.c_str());
      return Refused(Msg(messages, kNotCopied, {name, SystemErrorText(moved.value())}));
    }
  }
  ::unlink(temp.c_str());
  // After 50 clashes the action is refused with EEXIST's text.
  return Refused(Msg(messages, kNotCopied, {name, SystemErrorText(EEXIST)}));
}

ShownFile ShowQueueFile(const QueueFolders& folders, const std::string& name, Messages& messages) {
  ShownFile shown;
  if (std::string why = NameFormRefusal(name, messages); !why.empty()) {
    shown.reason = why;
    return shown;
  }
  std::string folder;
  // Searches queue, hold and backup in that order. The first folder with any entry at that name
  // wins, a link included, and PlainFileRefusal then refuses a link or non-regular file there
  // instead of looking further.
  for (const std::string* f : {&folders.queue, &folders.hold, &folders.backup}) {
    struct stat st {};
    if (::lstat((*f + name).c_str(), &st) == 0) {
      folder = *f;
      break;
    }
  }
  if (folder.empty()) {
    shown.reason = Msg(messages, kNowhere, {Printable(name)});
    return shown;
  }
  if (std::string why = PlainFileRefusal(folder, name, messages); !why.empty()) {
    shown.reason = why;
    return shown;
  }
  shown.path = folder + name;
  std::optional<std::string> bytes;
  try {
    bytes = ReadRegularFile(shown.path);
  } catch (const std::exception& e) {
    shown.reason = text::NormalizeCrLf(e.what());
    return shown;
  }
  // The file went away between the lstat and the read, so it is reported as found nowhere.
  if (!bytes) {
    shown.reason = Msg(messages, kNowhere, {Printable(name)});
    return shown;
  }
  shown.found = true;
  // PreparePayload returns the cleaned text and fills shown.removed with the characters it took
  // out.
  shown.text = portal::PreparePayload(*bytes, shown.removed);
  return shown;
}

std::string AppendQueueActionLog(const QueueFolders& folders, const std::string& action,
                                 const std::string& name, const QueueActionResult& result,
                                 const std::string& account, std::chrono::system_clock::time_point when,
                                 Messages& messages) {
  // The outcome field: "done", "done NEWNAME" for a resend, or "refused: " followed by the
  // message.
  std::string outcome = result.done ? "done" : "refused: " + result.message;
  if (result.done && !result.newName.empty()) outcome += " " + result.newName;
  // Control characters (a TAB or a line end in a typed name) would shift
  // the columns or split the line.
  std::string line;
  std::size_t column = 0;
  // The fields in order are time, account, action, name and outcome. column counts them, so only
  // the first gets no TAB before it.
  for (const std::string& field : {IsoLocalTime(when), account, action, name, outcome}) {
    std::string clean = field;
    for (char& c : clean)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    line += (column++ ? "\t" : "") + clean;
  }
  line += '\n';

  const std::string path = folders.save + QueueActionLogFile;
  // O_APPEND puts the line at the end of the file, and O_NOFOLLOW fails on a link at the log's
  // name. O_NONBLOCK keeps open from waiting on a FIFO that has no reader, and O_NOCTTY keeps a
  // terminal device from becoming the controlling terminal.
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Msg(messages, kLogNotWritten, {path, SystemErrorText(errno)});
  struct stat st {};
  int err = 0;
  // The first error wins: a close error is reported only when every earlier step succeeded.
  if (::fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;  // a pipe or a device put at its name is never written to
  else if (!WriteAllBytes(fd, line))
    err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err == 0 ? std::string() : Msg(messages, kLogNotWritten, {path, SystemErrorText(err)});
}

}  // namespace tessar
