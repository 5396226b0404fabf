#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n/messages.h"
#include "core/portal/http_transport.h"
#include "core/queue/queue_sender.h"
#include "core/queue/run_log.h"
#include "core/queue/run_settings.h"

namespace tessar {

namespace portal {

inline constexpr std::string_view PayloadPlaceholder = "#####PAYLOAD#####";
inline constexpr std::string_view LastRequestFile = "last-request.xml";
inline constexpr std::string_view LastResponseFile = "last-response.xml";

struct RemovedCharacter {
  int code;
  // Position in the payload as cleaned so far, in characters from 1.
  std::size_t position;
};

// The text of a queue file as it is sent: lines (ending at CR LF, LF or CR)
// joined with CR LF after every line, and every control character other than
// CR and LF removed, NUL included. Positions count characters: a valid UTF-8
// sequence is one character, any other byte is one character.
std::string PreparePayload(std::string_view fileBytes, std::vector<RemovedCharacter>& removed);

// value without the control characters that XML 1.0 cannot hold (all below
// 32 but TAB, LF and CR), each reported with its position as PreparePayload does.
std::string RemoveXmlControlCharacters(std::string_view value, std::vector<RemovedCharacter>& removed);

// "<![CDATA[" + payload + "]]>", a "]]>" inside the payload being split over
// two sections so that the receiver reads the payload unchanged.
std::string CdataBlock(std::string_view payload);

// Lines joined with CR LF after every line, as the request hook sends them.
std::string JoinLinesCrLf(std::string_view text);

// The request as it leaves: lines joined with CR LF and the file element's
// placeholder replaced by the payload's CDATA block. Raises Error when the
// request has no such placeholder.
std::string RequestWithPayload(std::string_view request, std::string_view payload, Messages& messages);

// The request with the content of the m_Password parameter replaced by
// maskLength "*"; the payload's CDATA is never touched.
std::string MaskPassword(std::string_view request, std::size_t maskLength);

// Lays xml out with IndentaXml (one TAB) and writes the lines, each followed
// by CR LF, replacing the file whole. Raises Error when it cannot be written.
void SaveXmlLayout(const std::string& path, std::string_view xml, Messages& messages);

}  // namespace portal

// Sends queue files to the portal with the settings of the current run. The
// settings are read at every call, so one client serves every run of a window.
class PortalClient : public QueueSender {
 public:
  PortalClient(const RunSettings& settings, RunLog& log, Messages& messages,
               portal::InternetErrorDialog* errorDialog = nullptr);

  bool SendQueueFile(const std::string& fullPath, const std::string& sendName) override;
  // A call in progress when stop is set is abandoned (RunStopped).
  void SetStopToken(const StopToken* stop) override { stop_ = stop; }

  // Puts the payload into the request's file element and keeps the
  // last-request copy. Run by every call just before the request leaves.
  void RequestHook(std::string& request);
  // Keeps the last-response copy of an answer that arrived. A copy that
  // cannot be written does not end the call: SendQueueFile reports it after
  // the verdict (AcceptedWithError for an accepted file).
  void ResponseHook(const std::string& response);
  // The options the transport gets for a call: proxy, proxy credentials,
  // the certificate-check bypass or the trusted authorities, the call's
  // time limit, the error dialog and the stop. Raises Error when the
  // authorities' file cannot be read.
  portal::HttpOptions TransportOptions();

 private:
  const RunSettings& settings_;
  RunLog& log_;
  Messages& messages_;
  portal::InternetErrorDialog* errorDialog_;
  const StopToken* stop_ = nullptr;
  portal::HttpTransport transport_;
  std::string payload_;
  // Why the last answer's copy could not be written; empty when it was.
  std::string responseNotSaved_;
};

}  // namespace tessar
