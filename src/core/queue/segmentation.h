#pragma once
#include <cstdint>
#include <string>

#include "core/conversion/conversion_settings.h"
#include "core/i18n/messages.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"
#include "core/util/file_writer.h"
#include "core/util/run_progress.h"
#include "core/util/stop_token.h"

namespace tessar {

// runTimestamp + "!" + n with at least five digits + "!" + programName.
std::string QueueFileName(const std::string& runTimestamp, int32_t n, const std::string& programName);

// Name under which segment n is written until it is complete. It holds no
// QueueSeparator, so the delivery's listing never takes a half-written file.
std::string QueueTempFileName(const std::string& runTimestamp, int32_t n);
// What the temporary names of one run's segments begin with.
std::string QueueTempFilePrefix(const std::string& runTimestamp);

struct SegmentationHooks {
  WriteFunction write;  // replaces write(2) for the queue files
  // Checked between blocks of input: once set, the files of this run are
  // removed, the transactions file stays in place and RunStopped is raised.
  const StopToken* stop = nullptr;
  // Bytes of the transactions file read, from 0 to its size.
  ProgressFunction progress;
};

// Cuts the transactions file (settings.inputFolder + inputFileName) into
// queue files of at most maxSegmentSizeKb * 1024 bytes in settings.queueFolder,
// each line followed by CR LF and converted first when conversion is given
// (refused lines are logged and left out), then moves the transactions file
// into settings.backupOrigFolder. A missing or empty transactions file: nothing.
//
// The transactions file first takes a hidden working name beside it (a
// rename that never replaces), so that a collector's next line starts a new
// transactions file; lines added through a descriptor opened before the
// rename are cut too, up to the move. Its queue files are named with
// settings.runTimestamp, raised when needed past every timestamp already
// queued, and never take the name of an existing file.
//
// Every queue file is written under QueueTempFileName, flushed to the device
// and only then renamed to its final name, and the transactions file is moved
// only after the last rename: however the process ends, no half-written file
// stands under a final name and no line is lost. Raises Error on any input or
// output failure and, with msg12, when a move fails; the queue files of the
// failed cut are then removed and the transactions file is back in place (or,
// when a new one has taken its name, waits under its working name). A working
// file left by a run that did not finish is cut first, with its own
// timestamp, after the files queued from it were removed: each line once.
// That holds only for a working file the cut record in the save folder names
// (see WriteCutRecord); any other file under a working name is cut as new
// input, under a timestamp after every queued one, and nothing is removed.
// A transactions file that is a link of another user, or not a regular file,
// raises Error with nothing read or moved.
void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messages& messages);
void SegmentInputFile(const RunSettings& settings, const ConversionSettings* conversion,
                      const std::string& programName, RunLog& log, Messages& messages,
                      const SegmentationHooks& hooks);

}  // namespace tessar
