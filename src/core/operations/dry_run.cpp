/*
 * Runs a transmission's checks and planning without side effects and writes everything to the run
 * log. After the settings check, it plans the segments the transactions file would make, merges
 * them with the files already in the queue folder, sorts them by name ignoring case and logs each
 * with its size. For the first file in that order, it prepares the payload and logs the request
 * that would be posted, password masked, one line per request line. A failed settings check or any
 * exception ends in the stop verdict and 2; otherwise it logs the go-ahead verdict and returns 0.
 */
#include "core/operations/dry_run.h"

#include <algorithm>
#include <vector>

#include "core/i18n/message_table_main.h"
#include "core/i18n/message_table_operazioni.h"
#include "core/i18n/message_table_portal.h"
#include "core/portal/portal_client.h"
#include "core/portal/soap_client.h"
#include "core/queue/queue_delivery.h"
#include "core/queue/queue_overview.h"
#include "core/queue/segment_plan.h"
#include "core/queue/segmentation.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "core/util/folders.h"
#include "core/util/joined_text.h"
#include "core/util/text.h"

namespace tessar {

namespace {

using namespace operazioni;

// Fetches the record's text from the catalogue m and fills its slots with args, all passed as
// strings.
std::string Msg(Messages& m, const MessageRecord& record, const std::vector<std::string>& args = {}) {
  return text::Formatta(Messaggio(m, record), args);
}

// One queue entry as the dry run sees it, whether a planned segment or a file already on disk.
// size is the planned size for a segment or the size on disk for a file.
struct Listed {
  std::string name;
  std::int64_t size = 0;
  // Index into the plan's segments; -1 for a file already in the queue.
  int planned = -1;
};

}  // namespace

int DryRun(TransmissionRun& run, RunLog& log, Messages& messages, const std::string& programName) {
  // Both failure paths leave through stop, so the log always ends with a blank line and the
  // would-stop verdict before 2 is returned.
  const auto stop = [&] {
    log.LogLine("", false);
    log.LogLine(Msg(messages, kDryRunWouldStop), false);
    return 2;
  };
  // A failed settings check stops before any planning and outside the try below.
  if (!run.CheckSettingsOnly()) return stop();
  const RunSettings& s = run.Settings();
  log.LogLine(Msg(messages, kDryRunChangesNothing), false);
  try {
    // Planning sits inside the try, so a planning failure is logged as an error and turns into
    // stop.
    const SegmentPlan plan = PlanSegments(s, run.QueueConversion(), log, messages);
    std::vector<Listed> queue;
    if (plan.input) {
      log.LogLine(Msg(messages, kDryRunQueueFiles, {std::to_string(plan.segments.size())}), false);
      for (std::size_t i = 0; i < plan.segments.size(); ++i) {
        const PlannedSegment& seg = plan.segments[i];
        // Each segment's name is built from the run timestamp, its index i and the program name,
        // and i is kept in planned.
        const std::string name = QueueFileName(s.runTimestamp, static_cast<int32_t>(i), programName);
        log.LogLine(
            Msg(messages, kDryRunSegment, {name, std::to_string(seg.size), std::to_string(seg.lines)}),
            false);
        queue.push_back({name, seg.size, static_cast<int>(i)});
      }
    } else {
      log.LogLine(Msg(messages, kDryRunNoTransactions), false);
    }
    // Files already waiting join the planned ones with planned set to -1 and their size read from
    // disk.
    for (const std::string& name : ListQueueFiles(s.queueFolder))
      queue.push_back({name, DimensioneFile(s.queueFolder + name), -1});
    // Planned and waiting files are sorted together ignoring case, so queue.front() may be either
    // kind. The planned field later decides where its bytes come from.
    std::sort(queue.begin(), queue.end(),
              [](const Listed& a, const Listed& b) { return text::LessIgnoreCase(a.name, b.name); });

    log.LogLine("", false);
    log.LogLine(Msg(messages, kDryRunQueueAsSent), false);
    log.LogLine(
        text::Formatta(Messaggio(messages, fm_main::kQueueFilesFound), {std::to_string(queue.size())}),
        false);
    // Warnings about held files are given only when a hold folder is set.
    if (!s.holdFolder.empty())
      for (const std::string& line : HeldFileWarnings(s.holdFolder, messages)) log.LogLine(line, false);
    const std::string separator = ListSeparator();
    for (const Listed& f : queue) {
      const auto parts = QueueNameParts(f.name);
      // A name that does not split into three parts at QueueSeparator throws, so one such file in
      // the queue folder makes the whole dry run stop with 2.
      if (parts.size() != 3)
        throw Error(Msg(messages, kQueueNameInvalid, {f.name, std::string(1, QueueSeparator)}));
      log.LogLine(UnisciElenco(parts, separator) + " = " + std::to_string(f.size), false);
    }

    log.LogLine("", false);
    // An empty queue is not an error: it logs that nothing would be sent and still returns 0.
    if (queue.empty()) {
      log.LogLine(Msg(messages, kDryRunNothingToSend), false);
    } else {
      const Listed& first = queue.front();
      const std::string endpoint = portal::ServiceEndpoint(s.url);
      // Only an http or https endpoint passes. Anything else throws with the portal's address text
      // and stops the run.
      if (!portal::HttpTransport::IsHttpUrl(endpoint))
        throw Error(
            text::Formatta(Messaggio(messages, ws_usws_fwbterminals::kPortalAddressNotAllowed), {endpoint}));
      std::string bytes;
      // A planned first file does not exist yet, so its bytes come from plan.firstSegment. A
      // waiting file is read from the queue folder, and an unreadable one gives empty bytes.
      if (first.planned >= 0) {
        bytes = plan.firstSegment;
      } else {
        bytes = ReadRegularFile(s.queueFolder + first.name).value_or("");
      }
      std::vector<portal::RemovedCharacter> removed;
      // PreparePayload fills removed with each character it drops, and each one is logged with its
      // code and position.
      const std::string payload = portal::PreparePayload(bytes, removed);
      const std::string format = Messaggio(messages, fm_main::kInvalidCharacterRemoved);
      for (const auto& r : removed)
        log.LogLine(text::Formatta(format, {std::to_string(r.code), std::to_string(r.position)}), false);

      // The request is built with PayloadPlaceholder as its last field, and RequestWithPayload
      // then puts the prepared payload in its place.
      portal::RunParameters p{s.userName,
                              s.password,
                              s.environment,
                              s.environment,
                              s.procedure,
                              s.layout,
                              s.plant,
                              s.location,
                              SendName(QueueNameParts(first.name)),
                              std::string(portal::PayloadPlaceholder)};
      const std::string sent = portal::RequestWithPayload(portal::BuildRunRequest(p), payload, messages);
      log.LogLine(Msg(messages, kDryRunFirstRequest), false);
      log.LogLine("POST " + endpoint, false);
      // MaskPassword is given the password's length as counted by text::Utf8Length, not its byte
      // size.
      const std::string masked = portal::MaskPassword(sent, text::Utf8Length(s.password));
      // One log line per line of the request, which ends every line with CR LF.
      std::size_t from = 0;
      // Splits on CR LF. For A, CR LF, B, it logs A, moves from to 3, finds no further CR LF and
      // logs B. A trailing CR LF leaves from equal to the size, so no empty last line is logged.
      while (from < masked.size()) {
        auto end = masked.find("\r\n", from);
        if (end == std::string::npos) end = masked.size();
        log.LogLine(masked.substr(from, end - from), false);
        from = end + 2;
      }
    }
  } catch (const std::exception& e) {
    // The exception's text goes through text::NormalizeCrLf before it is logged as an error.
    log.LogError(text::NormalizeCrLf(e.what()));
    return stop();
  }
  log.LogLine("", false);
  log.LogLine(Msg(messages, kDryRunWouldProceed), false);
  return 0;
}

}  // namespace tessar
