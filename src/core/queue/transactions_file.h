#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/messages.h"
#include "core/queue/run_settings.h"

namespace tessar {

// The transactions file as the collector leaves it and as a run takes it
// over: under a working name beside it, so that the collector's next line
// starts a new transactions file instead of landing in one being cut.

// The transactions file found fit to be read.
struct TransactionsEntry {
  bool link = false;  // a link the program may follow
  dev_t entryDevice = 0;
  ino_t entryInode = 0;  // of the name itself (the link when a link)
  dev_t fileDevice = 0;
  ino_t fileInode = 0;  // of the file read
  off_t size = 0;
};

// Looks at path without opening it. Nothing (no error) when it is missing,
// empty, or a link that leads nowhere. Raises Error when it is a link owned
// by a user other than the program's own and root (the rule the system
// applies to links in shared sticky folders), or when what it is or leads
// to is not a regular file (a pipe, a device, a folder): such a name is never
// read, so nothing can block on it or send what it leads to.
std::optional<TransactionsEntry> InspectTransactionsFile(const std::string& path, Messages& messages);

// Opens path for reading, never blocking, only when it is still the entry
// inspected (a rename keeps it); displayPath names it in errors. Returns the
// descriptor; raises Error otherwise.
int OpenTransactionsFile(const std::string& path, const TransactionsEntry& entry,
                         const std::string& displayPath, Messages& messages);

// Hidden name, in the input folder, of the transactions file while a run
// cuts it; it holds the queue timestamp of the lines cut from it.
std::string WorkingInputName(const std::string& inputFileName, std::string_view queueTimestamp);

struct WorkingInput {
  std::string path;
  std::string timestamp;  // queue timestamp
};

// Working files left by runs that did not finish (stopped, failed, killed),
// oldest first: their lines come before the transactions file's.
std::vector<WorkingInput> LeftoverWorkingInputs(const RunSettings& settings);

// The 17-digit timestamp one millisecond after timestamp, calendar carries
// included; for text that is no valid time, the next number of 17 digits.
std::string NextMillisecond(std::string_view timestamp);

// timestamp, raised when needed to one millisecond after the greatest
// timestamp already in the queue folder or held by a leftover working file:
// the queue files of a run sort after every file queued before it, whatever
// the clock did meanwhile (an hour lived twice, a correction, two runs in one
// millisecond).
std::string QueueTimestampAfter(const RunSettings& settings, const std::string& timestamp);

// Removes what the cut of the queue timestamp left in the queue folder,
// complete and temporary files alike (temporary ones only when
// completeToo is false); raises Error when one cannot go.
void RemoveQueueFilesOf(const std::string& queueFolder, std::string_view timestamp, bool completeToo = true);

// The cut record: a small file in the save folder, which only the program
// writes, naming the working file a run cuts under a queue timestamp by its
// device, inode and birth time. It is written before the first queue file of
// the cut takes its final name and removed once the working file is in
// backup-orig or back under the transactions file's name. A leftover working
// file is known to be the program's own only when its record matches: the
// input folder may be writable by other accounts, and a file planted under
// a working name must never take queued files away.
std::string CutRecordPath(const RunSettings& settings, std::string_view timestamp);

// Writes the record of the working file at workingPath (the entry inspected
// before it took that name) exclusively, never through a link, and makes it
// durable. Raises Error when it cannot, or when the name no longer leads to
// the entry (displayPath names it then).
void WriteCutRecord(const RunSettings& settings, std::string_view timestamp, const std::string& workingPath,
                    const TransactionsEntry& entry, const std::string& displayPath, Messages& messages);

// Whether the record of timestamp names the file now at workingPath. A
// record missing, partial or unreadable matches nothing.
bool CutRecordMatches(const RunSettings& settings, std::string_view timestamp,
                      const std::string& workingPath);

// Removes the record of timestamp, when there is one.
void DropCutRecord(const RunSettings& settings, std::string_view timestamp);

// Removes the records whose working file is gone (moved by a run killed
// before it could remove the record, or taken away by another account).
void DropOrphanCutRecords(const RunSettings& settings);

}  // namespace tessar
