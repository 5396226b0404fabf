#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/portal_client.h"
#include "core/queue/queue_overview.h"

namespace tessar {

// The operator's actions on the queue: list it, set a refused file aside so
// that the rest goes on ("hold"), put it back in its place ("release"), read
// a file as the portal receives it ("show"), and queue a delivered file again
// for a portal that lost it ("resend"). Every rule is here; a front only
// calls these and shows their texts.
//
// Hold, release and resend change the queue: the caller holds the
// single-instance lock, so that no run moves files meanwhile (the window
// holds it while it is open; the command line takes it for the action).
// Every NAME must be a plain file name in the folder it is taken from: no
// "/", not "." or "..", not a link, a regular file. Nothing is ever
// replaced: a file of the same name at the target refuses the action.

// The folders of one save folder, each ending with "/".
struct QueueFolders {
  std::string save;
  std::string queue;   // save + "queue/"
  std::string hold;    // save + "hold/"
  std::string backup;  // save + "backup/"
  // The transactions file a run cuts, as an absolute path: the queue
  // timestamps its leftover working copies hold count as queued. Empty:
  // only the queue folder counts.
  std::string transactionsFile;
};
QueueFolders QueueFoldersOf(const std::string& saveFolder, const std::string& transactionsFile = {});

// The action log's name in the save folder.
inline constexpr const char* QueueActionLogFile = "queue-actions.log";

// The queue as the operator sees it: the queued files in delivery order and
// the held ones, in name order.
struct QueueListing {
  std::vector<QueuedFile> queued;
  std::vector<QueuedFile> held;
};
QueueListing ListQueueAndHeld(const QueueFolders& folders, std::chrono::system_clock::time_point now);

// The version of the listing's JSON document; raised when a field changes
// meaning or goes, not when one is added.
inline constexpr int QueueListingSchemaVersion = 1;
// "tessar /queue": a header line, then one line per file: position (held:
// "-"), state, name, size, lines, age.
std::string QueueListingText(const QueueListing& listing, const QueueFolders& folders, Messages& messages);
// "tessar /queue /json": one object, the fields the README lists.
std::string QueueListingJson(const QueueListing& listing, const QueueFolders& folders);

// What an action did, or why it did nothing.
struct QueueActionResult {
  bool done = false;
  // For people: what was done, or the reason for the refusal.
  std::string message;
  // Resend: the new queue name; otherwise empty.
  std::string newName;
};

// Moves queue/NAME into hold/ (made when missing, following the umask):
// delivery skips it and every run's log names it.
QueueActionResult HoldQueueFile(const QueueFolders& folders, const std::string& name, Messages& messages);
// Moves hold/NAME back into queue/ under its own name, so that it goes in
// its original place in the order.
QueueActionResult ReleaseHeldFile(const QueueFolders& folders, const std::string& name, Messages& messages);
// Copies backup/NAME into queue/ under a new queue name that sorts after
// every queued name: the timestamp a run would take (now, or one millisecond
// after the greatest queued one), the segment number the backup name
// carries ("…-TESSAR+3": 3; else 0), programName. The copy is written under
// a hidden temporary name, synced, and renamed without replacing. now: the
// 17-digit timestamp of the moment.
QueueActionResult ResendBackupFile(const QueueFolders& folders, const std::string& name,
                                   const std::string& programName, const std::string& now,
                                   Messages& messages);

// A queued, held or delivered file (looked for in that order) as the portal
// receives it: its text through the delivery's own cleaning (every control
// character but CR and LF removed, CR LF after every line). Read without
// following a link and without ever blocking.
struct ShownFile {
  bool found = false;
  std::string reason;  // why not, when not found
  std::string path;
  std::string text;
  std::vector<portal::RemovedCharacter> removed;
};
ShownFile ShowQueueFile(const QueueFolders& folders, const std::string& name, Messages& messages);

// Why name cannot be taken from folder, empty when it can: a plain name of a
// regular file there.
std::string PlainFileRefusal(const std::string& folder, const std::string& name, Messages& messages);

// One line appended to the save folder's queue-actions.log, fields
// separated by TAB: local time (ISO 8601 with offset), account, action
// ("hold", "release", "resend"), file, result ("done", "done NEWNAME" or
// "refused: REASON"). Control characters in a field become "?", so a line
// stays one line. Appended in one write, never through a link, never waiting
// on a pipe; a new file follows the umask. Returns why the line could not
// be written, empty when it was.
std::string AppendQueueActionLog(const QueueFolders& folders, const std::string& action,
                                 const std::string& name, const QueueActionResult& result,
                                 const std::string& account, std::chrono::system_clock::time_point when,
                                 Messages& messages);

}  // namespace tessar
