#include "core/portal/portal_client.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>

#include "core/i18n/message_table_main.h"
#include "core/i18n/message_table_portal.h"
#include "core/portal/curl_transfer.h"
#include "core/portal/soap_client.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/file_reader.h"
#include "core/util/text.h"
#include "core/util/xml_layout.h"

namespace tessar {

namespace portal {

namespace {

std::string Message(Messages& messages, const MessageRecord& record, const std::vector<std::string>& args) {
  return text::Formatta(Messaggio(messages, record), args);
}

// Size of the text once every line break is CR LF and the last line has one.
std::size_t JoinedSize(std::string_view s) {
  std::size_t size = s.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++size;
    } else if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') {
        ++i;
      } else {
        ++size;
      }
    }
  }
  if (!s.empty() && s.back() != '\n' && s.back() != '\r') size += 2;
  return size;
}

// Copies value to out without the control characters (below 32) that kept
// does not name, each reported with its position. position counts
// characters from the one value starts at: a valid UTF-8 sequence is one
// character, any other byte is one character.
void CopyWithoutControls(std::string_view value, std::string_view kept, std::string& out,
                         std::size_t& position, std::vector<RemovedCharacter>& removed) {
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 32 && kept.find(value[i]) == std::string_view::npos) {
      removed.push_back({c, position});
      ++i;
      continue;
    }
    const std::size_t length = text::Utf8CharLength(value, i);
    out.append(value.substr(i, length));
    i += length;
    ++position;
  }
}

void AppendCdata(std::string& out, std::string_view payload) {
  static constexpr std::string_view End = "]]>";
  out += "<![CDATA[";
  std::size_t from = 0;
  for (auto at = payload.find(End); at != std::string_view::npos; at = payload.find(End, from)) {
    // "]]" closes one section, ">" opens the next.
    out.append(payload.substr(from, at + 2 - from));
    out += "]]><![CDATA[";
    from = at + 2;
  }
  out.append(payload.substr(from));
  out += "]]>";
}

}  // namespace

std::string PreparePayload(std::string_view in, std::vector<RemovedCharacter>& removed) {
  std::string out;
  out.reserve(JoinedSize(in));
  std::size_t position = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\r' && in[i] != '\n') continue;
    CopyWithoutControls(in.substr(start, i - start), "", out, position, removed);
    out += "\r\n";
    position += 2;
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < in.size()) {
    CopyWithoutControls(in.substr(start), "", out, position, removed);
    out += "\r\n";
  }
  return out;
}

std::string RemoveXmlControlCharacters(std::string_view value, std::vector<RemovedCharacter>& removed) {
  std::string out;
  out.reserve(value.size());
  std::size_t position = 1;
  CopyWithoutControls(value, "\t\n\r", out, position, removed);
  return out;
}

std::string CdataBlock(std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 12);
  AppendCdata(out, payload);
  return out;
}

std::string JoinLinesCrLf(std::string_view s) {
  std::string out;
  out.reserve(JoinedSize(s));
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      out += "\r\n";
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  if (!s.empty() && s.back() != '\n' && s.back() != '\r') out += "\r\n";
  return out;
}

std::string MaskPassword(std::string_view request, std::size_t maskLength) {
  static constexpr std::string_view Open = "<m_Password>";
  static constexpr std::string_view Close = "</m_Password>";
  // Parameter values are escaped, so the first CDATA section is the payload:
  // the element is looked for only before it.
  const auto payload = request.find("<![CDATA[");
  const auto open = request.substr(0, payload).find(Open);
  if (open == std::string_view::npos) return std::string(request);
  const auto from = open + Open.size();
  const auto close = request.find(Close, from);
  if (close == std::string_view::npos) return std::string(request);
  std::string out;
  out.reserve(request.size() + maskLength);
  out.append(request.substr(0, from));
  out.append(maskLength, '*');
  out.append(request.substr(close));
  return out;
}

std::string RequestWithPayload(std::string_view request, std::string_view payload, Messages& messages) {
  std::string text = JoinLinesCrLf(request);
  // Only the file element's placeholder: a setting holding the same text is
  // sent as typed. Values are escaped, so "<file>" cannot come from them.
  const std::string marker = "<file>" + std::string(PayloadPlaceholder);
  const auto at = text.rfind(marker);
  if (at == std::string::npos) {
    throw Error(text::Formatta(Messaggio(messages, ws_usws_fwbterminals::kPlaceholderMissing),
                               {std::string(PayloadPlaceholder)}));
  }
  const auto from = at + 6;
  std::string sent;
  sent.reserve(text.size() + payload.size() + 64);
  sent.append(text, 0, from);
  AppendCdata(sent, payload);
  sent.append(text, from + PayloadPlaceholder.size());
  return sent;
}

void SaveXmlLayout(const std::string& path, std::string_view xml, Messages& messages) {
  (void)messages;
  std::vector<std::string> lines;
  IndentaXml(xml, lines, "\t");
  std::string content;
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  content.reserve(size);
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  // Replaced whole, so that a crash never leaves half an exchange to read;
  // never through a link, as the answer's text is the portal's.
  ReplaceFileAtomic(path, content, 0644);
}

}  // namespace portal

PortalClient::PortalClient(const RunSettings& settings, RunLog& log, Messages& messages,
                           portal::InternetErrorDialog* errorDialog)
    : settings_(settings), log_(log), messages_(messages), errorDialog_(errorDialog) {}

namespace {

// A refusal line quotes this much of the portal's answer.
constexpr std::size_t kRefusalExcerptChars = 200;

std::string ReadQueueFile(const std::string& path, Messages& messages) {
  std::optional<std::string> bytes;
  // A file that is there but cannot be read raises with the system's reason;
  // so does a link or a pipe that took its place since the listing.
  bytes = ReadRegularFile(path);
  if (!bytes) {
    throw Error(text::Formatta(Messaggio(messages, ws_usws_fwbterminals::kCannotReadFile), {path}));
  }
  return std::move(*bytes);
}

}  // namespace

portal::HttpOptions PortalClient::TransportOptions() {
  portal::HttpOptions options;
  if (settings_.proxyEnabled) {
    options.proxy = settings_.proxyText.empty()
                        ? settings_.proxyAddress + ":" + std::to_string(settings_.proxyPort)
                        : settings_.proxyText;
    options.proxyUserName = settings_.proxyUserName;
    options.proxyPassword = settings_.proxyPassword;
  }
  // Read at every call, as the bypass setting is.
  options.insecure = settings_.bypassCertCheck;
  if (!options.insecure && text::StartsWithIgnoreCase(settings_.url, "https://"))
    options.trustedAuthorities = portal::ReadTrustedAuthorities(settings_.caFile, messages_);
  options.callTimeoutSeconds = settings_.callTimeoutSeconds;
  options.errorDialog = errorDialog_;
  options.stop = stop_;
  return options;
}

bool PortalClient::SendQueueFile(const std::string& fullPath, const std::string& sendName) {
  struct PayloadRelease {
    std::string& payload;
    ~PayloadRelease() { std::string().swap(payload); }
  } release{payload_};

  {
    std::vector<portal::RemovedCharacter> removed;
    payload_ = portal::PreparePayload(ReadQueueFile(fullPath, messages_), removed);
    if (!removed.empty()) {
      const std::string format = Messaggio(messages_, fm_main::kInvalidCharacterRemoved);
      for (const auto& r : removed) {
        log_.LogLine(text::Formatta(format, {std::to_string(r.code), std::to_string(r.position)}), false,
                     LogSeverity::Warning);
      }
    }
  }
  const auto parameter = [this](const char* name, const std::string& value) {
    std::vector<portal::RemovedCharacter> removed;
    std::string clean = portal::RemoveXmlControlCharacters(value, removed);
    for (const auto& r : removed) {
      log_.LogLine(portal::Message(messages_, ws_usws_fwbterminals::kInvalidCharacterInParameter,
                                   {std::to_string(r.code), std::to_string(r.position), name}),
                   false);
    }
    return clean;
  };
  const std::string userName = parameter("m_UserName", settings_.userName);
  const std::string password = parameter("m_Password", settings_.password);
  const std::string company = parameter("m_Company", settings_.environment);
  const std::string environment = parameter("codiceAmbiente", settings_.environment);
  const std::string procedure = parameter("applicativo", settings_.procedure);
  const std::string layout = parameter("codiceTracciato", settings_.layout);
  const std::string plant = parameter("codiceImpianto", settings_.plant);
  const std::string location = parameter("postazione", settings_.location);
  const std::string fileName = parameter("nomeFile", sendName);
  log_.LogLine(Messaggio(messages_, fm_main::kCallingService), true);

  portal::SoapHooks hooks;
  hooks.request = [this](std::string& request) { RequestHook(request); };
  hooks.response = [this](const std::string& response) { ResponseHook(response); };
  portal::usws_fwbterminalsWS service = portal::GetServiceInterface(
      portal::ServiceEndpoint(settings_.url), transport_, TransportOptions(), std::move(hooks), messages_);
  responseNotSaved_.clear();
  std::optional<std::string> result;
  try {
    result = service.usws_fwbterminals_Run(userName, password, company, environment, procedure, layout, plant,
                                           location, fileName, std::string(portal::PayloadPlaceholder));
  } catch (const std::exception&) {
    if (!responseNotSaved_.empty()) log_.LogError(responseNotSaved_);
    throw;
  }

  // The verdict counts even when its copy could not be kept: an accepted
  // file left in the queue would reach the portal twice.
  if (result && text::EqualsIgnoreCase(*result, "true")) {
    log_.LogLine(Messaggio(messages_, fm_main::kCallSucceeded), true);
    if (!responseNotSaved_.empty()) throw AcceptedWithError(responseNotSaved_);
    return true;
  }
  // What the portal said, kept short: the line goes to the journal too.
  // An answer of another shape has no result to quote.
  std::string refusal = Messaggio(messages_, fm_main::kCallRefused);
  if (result)
    refusal += " " + portal::Message(messages_, ws_usws_fwbterminals::kPortalAnswer,
                                     {text::OneLineExcerpt(*result, kRefusalExcerptChars)});
  log_.LogError(refusal);
  if (!responseNotSaved_.empty()) log_.LogError(responseNotSaved_);
  return false;
}

void PortalClient::RequestHook(std::string& request) {
  request = portal::RequestWithPayload(request, payload_, messages_);
  // The payload now lives in the request; it is not needed twice.
  std::string().swap(payload_);

  // The copy only: what is sent keeps every value as typed.
  const std::string copy = portal::MaskPassword(request, text::Utf8Length(settings_.password));
  portal::SaveXmlLayout(settings_.logFolder + std::string(portal::LastRequestFile),
                        RunSecrets(settings_).WithXmlForms().Apply(copy), messages_);
}

void PortalClient::ResponseHook(const std::string& response) {
  // Kept for after the verdict, which must not be lost with the copy.
  try {
    // A fault text may quote the credentials the portal was given.
    portal::SaveXmlLayout(settings_.logFolder + std::string(portal::LastResponseFile),
                          RunSecrets(settings_).WithXmlForms().Apply(portal::JoinLinesCrLf(response)),
                          messages_);
  } catch (const std::exception& e) {
    responseNotSaved_ = e.what();
  }
}

}  // namespace tessar
